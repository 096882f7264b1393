// The main window with many ports, as a control room runs it on a 1280 x 800 screen: the port
// bars take a share of the window and scroll (PortBarScrolling_test.cpp), so the alarm grid and
// the status panes stay in sight at the window's first size and at its smallest; every port's
// name reads whole in its bar and in the Opening Ports dialog, which stays on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "app/gui/frame/FrameStatusBar.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/OpeningPortsDialog.h"
#include "app/gui/frame/PortBarArea.h"
#include "app/gui/frame/WindowPlacement.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/frame/support/PortsWindow.h"
#include "app/gui/support/QtEnvironment.h"

namespace korv::test {
namespace {

constexpr int kScreenHeight = 800;

// The first column of a row is as wide as its item asks: the name is not cut.
testing::AssertionResult NameReadsWhole(const QTreeWidget& list, int row) {
  const int needed = list.sizeHintForIndex(list.model()->index(row, 0)).width();
  if (list.columnWidth(0) >= needed) return testing::AssertionSuccess();
  return testing::AssertionFailure() << list.topLevelItem(row)->text(0).toStdString() << " needs " << needed
                                     << " pixels, its column has " << list.columnWidth(0);
}

class ManyPorts : public ::testing::TestWithParam<int>, protected PortsWindow {
 protected:
  int Ports() const { return GetParam(); }
  CMainFrame& ShowFrame() { return PortsWindow::ShowFrame(Ports()); }
};

TEST_P(ManyPorts, GridAndCountPaneStayInSightAtTheFirstSizeAndTheSmallest) {
  CMainFrame& frame = ShowFrame();
  EXPECT_LE(frame.minimumSize().height() + kWindowFrameAllowance.height(), kScreenHeight);
  const QWidget& grid = frame.View().Grid();
  const QLabel& count = *frame.Panes().Pane(CFrameStatusBar::kCountPane);
  for (int height : {kFirstWindowSize.height(), frame.minimumSize().height()}) {
    SCOPED_TRACE("client height " + std::to_string(height));
    SetClientSize(frame, QSize(kFirstWindowSize.width(), height));
    EXPECT_TRUE(ShowsWhole(frame, grid));
    EXPECT_TRUE(ShowsWhole(frame, count));
    EXPECT_TRUE(ShowsWhole(frame, *frame.Panes().Pane(CFrameStatusBar::kClockPane)));
    const auto shown = ShownPorts(frame);
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(static_cast<int>(shown.size()), CPortBarArea::kMostBarsShown);
    for (int port : shown) EXPECT_TRUE(ShowsWhole(frame, *frame.Bar(port))) << "Comm" << port + 1;
  }
  SetClientSize(frame, kFirstWindowSize);
  EXPECT_EQ(ShownPorts(frame), PortRange(0, CPortBarArea::kMostBarsShown)) << "four bars at the first size";
  EXPECT_GE(grid.height(), 4 * frame.Bar(0)->height()) << "the grid keeps most of the window";
}

TEST_P(ManyPorts, FewerBarsShowInASmallerWindow) {
  CMainFrame& frame = ShowFrame();
  SetClientSize(frame, QSize(kFirstWindowSize.width(), 420));
  const auto shown = ShownPorts(frame);
  EXPECT_GE(shown.size(), 1u);
  EXPECT_LT(static_cast<int>(shown.size()), CPortBarArea::kMostBarsShown);
  EXPECT_TRUE(ShowsWhole(frame, frame.View().Grid()));
  SetClientSize(frame, kFirstWindowSize);
  EXPECT_EQ(ShownPorts(frame), PortRange(0, CPortBarArea::kMostBarsShown)) << "and four again once it is larger";
}

TEST_P(ManyPorts, EveryPortNameReadsWholeInItsBarAndTheOpeningPortsDialog) {
  CMainFrame& frame = ShowFrame();
  for (int port = 0; port < Ports(); ++port) {
    const QTreeWidget& line = *frame.Bar(port)->PortLine();
    EXPECT_EQ(line.topLevelItem(0)->text(0).toStdString(), "Comm" + std::to_string(port + 1));
    EXPECT_TRUE(NameReadsWhole(line, 0));
  }
  frame.RequestPortStart();
  world.Second();
  ASSERT_NE(frame.OpeningPortsDialog(), nullptr);
  const QTreeWidget& list = *frame.OpeningPortsDialog()->List();
  for (int port = 0; port < Ports(); ++port) {
    EXPECT_EQ(list.topLevelItem(port)->text(0).toStdString(), "Comm" + std::to_string(port + 1));
    EXPECT_TRUE(NameReadsWhole(list, port));
  }
}

TEST_P(ManyPorts, OpeningPortsDialogStaysOnTheScreen) {
  CMainFrame& frame = ShowFrame();
  frame.move(-300, 200);  // a window larger than the offscreen screen, partly off it
  frame.RequestPortStart();
  world.Second();
  ASSERT_NE(frame.OpeningPortsDialog(), nullptr);
  const QRect screen = frame.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(frame.OpeningPortsDialog()->frameGeometry()))
      << "dialog at " << frame.OpeningPortsDialog()->frameGeometry().x() << ","
      << frame.OpeningPortsDialog()->frameGeometry().y();
}

INSTANTIATE_TEST_SUITE_P(Worlds, ManyPorts, ::testing::Values(12, 32),
                         [](const auto& info) { return std::to_string(info.param) + "Ports"; });

}  // namespace
}  // namespace korv::test
