// Scrolling the port bars of many ports: every scroll position shows as many whole bars as fit,
// the position's bar first, so the strip keeps its height and the alarm grid below it stays
// where it is; the arrows, the page, the ends and the mouse wheel over any part of a bar all
// move the same position.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/PortBarArea.h"
#include "app/gui/frame/PortStatusBar.h"
#include "app/gui/frame/support/PortsWindow.h"
#include "app/gui/frame/support/WheelTurn.h"
#include "app/gui/support/QtEnvironment.h"

namespace korv::test {
namespace {

constexpr int kPorts = 32;
constexpr int kFirstSizeFit = CPortBarArea::kMostBarsShown;

// With 12 and with 32 ports.
class PortBarScrolling : public ::testing::TestWithParam<int>, protected PortsWindow {
 protected:
  int Ports() const { return GetParam(); }
};

TEST_P(PortBarScrolling, ArrowsPageAndEndsMoveByBarsAndPages) {
  CMainFrame& frame = ShowFrame(Ports());
  QScrollBar& scroll = *frame.PortScrollBar();
  const int fit = kFirstSizeFit;
  EXPECT_EQ(scroll.maximum(), Ports() - fit) << "the last position shows the last bars";
  EXPECT_EQ(scroll.pageStep(), fit);
  scroll.setValue(Ports() - fit - 1);
  scroll.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(ShownPorts(frame), PortRange(Ports() - fit, fit)) << "one down hides the lowest port shown";
  scroll.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(ShownPorts(frame), PortRange(Ports() - fit, fit)) << "nothing past the last bars";
  scroll.triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(ShownPorts(frame), PortRange(0, fit));
  scroll.triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(ShownPorts(frame), PortRange(fit, fit)) << "a page down shows the next bars";
  scroll.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(ShownPorts(frame), PortRange(Ports() - fit, fit));
}

// In the smallest window fewer bars fit: the arrows walk every position, each showing as many
// whole bars as fit from the position's on, and the grid keeps its place and its height.
TEST_P(PortBarScrolling, ArrowsWalkEveryPositionOfTheSmallestWindowWithTheGridInPlace) {
  CMainFrame& frame = ShowFrame(Ports());
  SetClientSize(frame, QSize(kFirstWindowSize.width(), frame.minimumSize().height()));
  QScrollBar& scroll = *frame.PortScrollBar();
  const int fit = scroll.pageStep();
  ASSERT_LT(fit, kFirstSizeFit);
  ASSERT_EQ(scroll.maximum(), Ports() - fit);
  const QRect grid = GridPlace(frame);
  for (int position = 0; position <= scroll.maximum(); ++position) {
    SCOPED_TRACE("position " + std::to_string(position));
    EXPECT_EQ(scroll.value(), position);
    EXPECT_EQ(ShownPorts(frame), PortRange(position, fit));
    for (int port : ShownPorts(frame)) EXPECT_TRUE(ShowsWhole(frame, *frame.Bar(port))) << "Comm" << port + 1;
    EXPECT_EQ(GridPlace(frame), grid);
    scroll.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  }
  while (scroll.value() > 0) scroll.triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(ShownPorts(frame), PortRange(0, fit)) << "and up again to the first bars";
  EXPECT_EQ(GridPlace(frame), grid);
}

// A taller window shows more bars again: a position near the end moves back so that the strip is
// full.
TEST_P(PortBarScrolling, ATallerWindowAtTheLastPositionStillShowsWholeBars) {
  CMainFrame& frame = ShowFrame(Ports());
  SetClientSize(frame, QSize(kFirstWindowSize.width(), frame.minimumSize().height()));
  frame.PortScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  SetClientSize(frame, kFirstWindowSize);
  EXPECT_EQ(frame.PortScrollBar()->value(), Ports() - kFirstSizeFit);
  EXPECT_EQ(ShownPorts(frame), PortRange(Ports() - kFirstSizeFit, kFirstSizeFit));
}

INSTANTIATE_TEST_SUITE_P(Worlds, PortBarScrolling, ::testing::Values(12, 32),
                         [](const auto& info) { return std::to_string(info.param) + "Ports"; });

// Every position of 32 ports' bars at the window's first size: four whole bars from the
// position's port on, and the grid where it is at the top position.
class PortBarScrollPosition : public ::testing::TestWithParam<int>, protected PortsWindow {};

TEST_P(PortBarScrollPosition, ShowsFourWholeBarsAndTheGridStays) {
  CMainFrame& frame = ShowFrame(kPorts);
  QScrollBar& scroll = *frame.PortScrollBar();
  const QRect grid = GridPlace(frame);
  scroll.setValue(GetParam());
  ASSERT_EQ(scroll.value(), GetParam());
  EXPECT_EQ(ShownPorts(frame), PortRange(GetParam(), kFirstSizeFit));
  for (int port : ShownPorts(frame)) EXPECT_TRUE(ShowsWhole(frame, *frame.Bar(port))) << "Comm" << port + 1;
  EXPECT_EQ(GridPlace(frame), grid);
}

INSTANTIATE_TEST_SUITE_P(Positions, PortBarScrollPosition, ::testing::Range(0, kPorts - kFirstSizeFit + 1),
                         [](const auto& info) { return "FromComm" + std::to_string(info.param + 1); });

struct WheelCase {
  const char* name;
  std::function<QWidget&(const CMainFrame&, int port)> under;  // what the mouse is over
};

void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }

class PortBarWheel : public ::testing::TestWithParam<WheelCase>, protected PortsWindow {};

// The wheel over any part of a shown bar scrolls the bars as it does over the scroll bar: by the
// desktop's lines a notch (never more than the bars that fit), down and up, no further than the
// ends, and the grid stays where it is.
TEST_P(PortBarWheel, ScrollsTheBarsAsOverTheScrollBar) {
  CMainFrame& frame = ShowFrame(kPorts);
  OpenAllPorts(frame);  // the Abort buttons show
  QScrollBar& scroll = *frame.PortScrollBar();
  const int fit = kFirstSizeFit;
  const int notch = std::min(QApplication::wheelScrollLines(), fit);
  ASSERT_GT(notch, 0);
  const QRect grid = GridPlace(frame);

  TurnWheel(GetParam().under(frame, 0), 1);
  EXPECT_EQ(scroll.value(), notch);
  EXPECT_EQ(ShownPorts(frame), PortRange(notch, fit));
  for (int turn = 0; turn < kPorts; ++turn) TurnWheel(GetParam().under(frame, ShownPorts(frame).back()), 1);
  EXPECT_EQ(ShownPorts(frame), PortRange(kPorts - fit, fit)) << "down to the last bars and no further";
  EXPECT_EQ(GridPlace(frame), grid);
  TurnWheel(GetParam().under(frame, kPorts - 1), -1);
  EXPECT_EQ(scroll.value(), kPorts - fit - notch);
  EXPECT_EQ(ShownPorts(frame), PortRange(kPorts - fit - notch, fit));
  EXPECT_EQ(GridPlace(frame), grid);
}

INSTANTIATE_TEST_SUITE_P(
    Over, PortBarWheel,
    ::testing::Values(
        WheelCase{"PortLine", [](const CMainFrame& f, int port) -> QWidget& { return *f.Bar(port)->PortLine()->viewport(); }},
        WheelCase{"StatusLine",
                  [](const CMainFrame& f, int port) -> QWidget& { return *f.Bar(port)->StatusLine()->viewport(); }},
        WheelCase{"AbortButton", [](const CMainFrame& f, int port) -> QWidget& { return *f.Bar(port)->AbortButton(); }},
        WheelCase{"ProgressStrip",
                  [](const CMainFrame& f, int port) -> QWidget& { return *f.Bar(port)->ProgressStrip(); }},
        WheelCase{"BarBetweenItsParts", [](const CMainFrame& f, int port) -> QWidget& { return *f.Bar(port); }},
        WheelCase{"ScrollBar", [](const CMainFrame& f, int) -> QWidget& { return *f.PortScrollBar(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv::test
