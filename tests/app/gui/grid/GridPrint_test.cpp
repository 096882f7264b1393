// The grid's print layout, rendered as the print preview renders it: every row once, in the
// grid's order, the header on every page, the width fitted to the page, a page number on each.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <fstream>
#include <regex>

#include "app/gui/grid/GridPrinter.h"
#include "app/gui/grid/GridTestWorld.h"
#include "app/gui/support/QtEnvironment.h"

namespace korv {
namespace {

using namespace test;

class GridPrintTest : public ::testing::Test {
 protected:
  // Sites alternate, with odd i giving _ABC001. i sets minute i % 60 and hour i / 60 % 24, so i =
  // 75 gives 01:15, and times stay distinct up to 1440 alarms. The store is written before the
  // reload reads it.
  void Alarms(int n) {
    std::vector<AlarmRecord> alarms;
    for (int i = 0; i < n; ++i) {
      const std::uint8_t minute = static_cast<std::uint8_t>(i % 60), hour = static_cast<std::uint8_t>(i / 60 % 24);
      alarms.push_back(Alarm(i % 2 ? "_ABC001" : "_ABC002", {0, minute, hour, 14, 11, 23}, 5, 1));
    }
    w.WriteStore(alarms);
    w.view->ReloadAlarms();
  }
  // Share of header-grey pixels across the page's header band.
  static double HeaderGrey(const QImage& page, double scale, int headerHeight) {
    // One scan line at half the header's height, scaled to page pixels, is checked, and only the
    // exact grey 225, 225, 225 counts.
    const int y = static_cast<int>(headerHeight * scale / 2);
    int grey = 0;
    for (int x = 0; x < page.width(); ++x) grey += page.pixelColor(x, y) == QColor(225, 225, 225);
    return static_cast<double>(grey) / page.width();
  }
  GridWorld w;
};

TEST_F(GridPrintTest, EveryPageHasTheHeaderAndTheRowsFollowTheGridOrder) {
  Alarms(150);
  CGridPrinter printer(w.Grid());
  const QSizeF page(595, 842);  // A4 at 72 dpi
  printer.Layout(page);
  ASSERT_GT(printer.PageCount(), 2);
  int rows = 0;
  for (int p = 0; p < printer.PageCount(); ++p) {
    SCOPED_TRACE(p);
    // Rows are numbered from 1 because grid row 0 is the header, so each page starts right after
    // the rows of the pages before it.
    EXPECT_EQ(printer.FirstRow(p), rows + 1) << "pages follow each other";
    rows += printer.RowsOnPage(p);
    QImage image(page.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    printer.RenderPage(painter, QRectF(QPointF(0, 0), page), p);
    painter.end();
    EXPECT_GT(HeaderGrey(image, printer.Scale(), w.Grid().horizontalHeader()->sizeHint().height()), 0.5)
        << "the header row on every page";
    const QImage bottom = image.copy(0, image.height() - 12, image.width(), 12);
    EXPECT_NE(bottom, QImage(bottom.size(), bottom.format())) << "a page number at the foot";
  }
  EXPECT_EQ(rows, 150) << "every row once";
  // The section widths of the seven columns are summed, and that sum times the scale must equal
  // the 595-point page width exactly.
  const int gridWidth = [&] {
    int sum = 0;
    for (int c = 0; c < 7; ++c) sum += w.Grid().horizontalHeader()->sectionSize(c);
    return sum;
  }();
  EXPECT_DOUBLE_EQ(printer.Scale() * gridWidth, page.width()) << "the width fitted to the page";
}

TEST_F(GridPrintTest, PrintsAPdfWithOnePagePerLayoutPage) {
  Alarms(120);
  const std::string path = w.world.dir / "grid.pdf";
  int pages = 0;
  {
    QPdfWriter pdf(QString::fromStdString(path));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(150);
    pages = w.Grid().Print(pdf);
  }
  ASSERT_GT(pages, 1);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  // Each page object carries /Type /Page, and [^s] keeps the /Pages tree node from being counted.
  const std::regex page("/Type\\s*/Page[^s]");
  EXPECT_EQ(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()), pages);
}

TEST_F(GridPrintTest, AnEmptyGridPrintsOnePageWithItsHeader) {
  // Without WriteStore the reload shows no alarms, yet the layout still gives one page, holding
  // only the header.
  w.view->ReloadAlarms();
  CGridPrinter printer(w.Grid());
  printer.Layout(QSizeF(595, 842));
  EXPECT_EQ(printer.PageCount(), 1);
  EXPECT_EQ(printer.RowsOnPage(0), 0);
}

}  // namespace
}  // namespace korv
