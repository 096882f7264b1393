// The alarm grid as an operator sees it (acknowledged, new and flagged alarms, a site that is
// not in the database) and the first page of its printout.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/gui/grid/GridPrinter.h"
#include "app/gui/grid/GridTestWorld.h"
#include "app/gui/support/QtEnvironment.h"
#include "app/gui/support/Screenshot.h"

namespace korv {
namespace {

using namespace test;

class AlarmGridScreenshot : public ::testing::Test {
 protected:
  AlarmGridScreenshot() {
    w.host->display.displayMode = 1;
    w.host->display.periodCode = 5;
    w.WriteStore({Alarm("_ABC001", {12, 40, 9, 14, 11, 23}, 5, 2),
                  Alarm("_ABC002", {0, 5, 7, 14, 11, 23}, 3 | 0x80, 0),
                  Alarm("AB01", {30, 12, 23, 13, 11, 23}, 2, 1, 1),
                  Alarm("_ZZZ999", {0, 0, 6, 12, 11, 23}, 10, 255),
                  Alarm("AB_1", {45, 59, 18, 10, 11, 23}, 7, 3, 1)});
    w.view->resize(1000, 260);
    w.view->ReloadAlarms();
  }
  GridWorld w;
};

TEST_F(AlarmGridScreenshot, GridWithAcknowledgedNewAndFlaggedAlarms) {
  EXPECT_TRUE(OnXServer()) << "run under Xvfb (ctest -L screenshot)";
  w.Grid().SetFocusCell(2, 1);
  const std::string path = SaveScreenshot(*w.view, "alarm_grid");
  EXPECT_FALSE(path.empty());
}

TEST_F(AlarmGridScreenshot, FirstPrintPage) {
  CGridPrinter printer(w.Grid());
  QImage page(827, 1169, QImage::Format_RGB32);  // A4 at 100 dpi
  page.fill(Qt::white);
  printer.Layout(page.size());
  QPainter painter(&page);
  printer.RenderPage(painter, QRectF(page.rect()), 0);
  painter.end();
  EXPECT_FALSE(SaveScreenshot(page, "alarm_grid_print_page1").empty());
}

}  // namespace
}  // namespace korv
