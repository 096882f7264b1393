// The port start-up behind the Opening Ports dialog, the port bars with their scroll bar, and
// the hand-over of a finished call to the parsers.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/OpeningPortsDialog.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/support/AlarmWorld.h"
#include "app/gui/support/QtEnvironment.h"

namespace korv::test {
namespace {

std::vector<std::string> Column(const QTreeWidget& list, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < list.topLevelItemCount(); ++row) {
    texts.push_back(list.topLevelItem(row)->text(column).toStdString());
  }
  return texts;
}

class PortStartup : public ::testing::Test {
 protected:
  CMainFrame& Start(std::initializer_list<int> ports) {
    world.UsePorts(ports);
    CMainFrame& frame = world.MakeFrame();
    frame.RequestPortStart();
    world.Second();
    return frame;
  }
  COpeningPortsDialog& Dialog() { return *world.frame->OpeningPortsDialog(); }
  FrameWorld world;
};

TEST_F(PortStartup, AllPortsOpenAndTheDialogContinuesByItselfInThe31stSecond) {
  CMainFrame& frame = Start({0, 2, 5});
  ASSERT_NE(frame.OpeningPortsDialog(), nullptr);
  EXPECT_EQ(frame.PortStartState(), PortStart::kOpening);
  EXPECT_EQ(world.lines->starts, 1) << "the dialog starts the sessions";
  EXPECT_EQ(Column(*Dialog().List(), 0), (std::vector<std::string>{"Comm1", "Comm3", "Comm6", "Stored SMS messages"}));
  EXPECT_EQ(Column(*Dialog().List(), 1), (std::vector<std::string>{"9600 Baud", "9600 Baud", "9600 Baud", ""}));
  EXPECT_EQ(Column(*Dialog().List(), 2), (std::vector<std::string>{"Modem", "Modem", "Modem", ""}));
  EXPECT_FALSE(Dialog().ContinueButton()->isEnabled());
  EXPECT_EQ(Dialog().windowTitle().toStdString(), "Opening Ports");

  world.Line(0).state = world.Line(2).state = 3;
  world.Second();
  EXPECT_EQ(frame.PortStartState(), PortStart::kOpening) << "port 6 is still opening";
  world.Line(5).state = 3;
  world.Line(5).noReplyCount = 3;
  world.Second();
  EXPECT_EQ(frame.PortStartState(), PortStart::kAllOpen);
  EXPECT_EQ(Dialog().windowTitle().toStdString(), "All Ports Opened");
  EXPECT_TRUE(Dialog().ContinueButton()->isEnabled());
  EXPECT_TRUE(Dialog().AbortButton()->isEnabled());
  EXPECT_EQ(Dialog().List()->topLevelItem(2)->text(2).toStdString(), "Modem - the modem does not reply");
  EXPECT_EQ(frame.Bar(0)->StatusLineText(1).toStdString(), "Waiting for calls");
  EXPECT_EQ(frame.Bar(0)->StatusImage(), CPortStatusBar::kReadyImage);

  world.Second(30);
  ASSERT_NE(frame.OpeningPortsDialog(), nullptr);
  world.Second();
  EXPECT_EQ(frame.PortStartState(), PortStart::kRunning);
  EXPECT_EQ(frame.OpeningPortsDialog(), nullptr);
}

TEST_F(PortStartup, AFailedPortShowsWhyInItsRowAndBar) {
  CMainFrame& frame = Start({0, 1});
  world.Line(0).state = 3;
  world.Line(1).state = 255;
  world.Line(1).openResult = -3;
  world.Second();
  EXPECT_EQ(frame.PortStartState(), PortStart::kWithErrors);
  EXPECT_EQ(Dialog().windowTitle().toStdString(), "Ports Opened With Errors");
  EXPECT_EQ(Column(*Dialog().List(), 2)[1], "Comm2 did not accept the line settings.");
  EXPECT_EQ(frame.Bar(1)->StatusLineText(1).toStdString(), "Comm2 did not accept the line settings.");
  EXPECT_EQ(frame.Bar(1)->PortImage(), CPortStatusBar::kFailedImage);
  EXPECT_EQ(frame.Bar(1)->StatusImage(), CPortStatusBar::kFailedImage) << "not the ready image beside the error";
  EXPECT_EQ(frame.Bar(0)->PortImage(), CPortStatusBar::kPortImage);

  Dialog().ContinueButton()->click();
  EXPECT_EQ(frame.PortStartState(), PortStart::kRunning);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frame.OpeningPortsDialog(), nullptr);
}

TEST_F(PortStartup, WithoutPortsTheDialogSaysSoAndFinishesAtOnce) {
  CMainFrame& frame = Start({});
  EXPECT_EQ(Column(*Dialog().List(), 0), (std::vector<std::string>{"No port is in use", "Stored SMS messages"}));
  EXPECT_EQ(Dialog().PortsInUse(), 0);
  world.Second();
  EXPECT_EQ(frame.PortStartState(), PortStart::kWithErrors);
  EXPECT_EQ(frame.PortScrollBar(), nullptr);
}

TEST_F(PortStartup, EscapeDoesNotAbortWhileThePortsAreOpening) {
  CMainFrame& frame = Start({0});
  Dialog().reject();
  EXPECT_NE(frame.OpeningPortsDialog(), nullptr);
  EXPECT_EQ(frame.PortStartState(), PortStart::kOpening);
}

// Which ports' bars show, in port order.
std::vector<int> ShownBars(const CMainFrame& frame) {
  std::vector<int> ports;
  for (int port = 0; port < kSettingsPortCount; ++port) {
    if (frame.Bar(port) && !frame.Bar(port)->isHidden()) ports.push_back(port);
  }
  return ports;
}

// The scroll position is the first bar shown, in port order, and every position shows as many
// bars as fit (four before the window first shows): the range ends where the last four fill the
// strip, and a page is four bars.
TEST_F(PortStartup, ScrollBarShowsAsManyBarsAsFitFromItsPosition) {
  CMainFrame& frame = Start({0, 3, 7, 8, 12, 20});
  QScrollBar* scroll = frame.PortScrollBar();
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->minimum(), 0);
  EXPECT_EQ(scroll->maximum(), 2);
  EXPECT_EQ(scroll->pageStep(), 4);
  EXPECT_EQ(ShownBars(frame), (std::vector<int>{0, 3, 7, 8}));
  scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(ShownBars(frame), (std::vector<int>{3, 7, 8, 12})) << "one down hides the lowest port shown";
  scroll->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(ShownBars(frame), (std::vector<int>{7, 8, 12, 20})) << "bottom shows the last four";
  scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(ShownBars(frame), (std::vector<int>{7, 8, 12, 20})) << "nothing past the end";
  scroll->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(ShownBars(frame), (std::vector<int>{0, 3, 7, 8}));
}

TEST_F(PortStartup, FewerPortsThanFitAllShowAtTheOnlyScrollPosition) {
  CMainFrame& frame = Start({0, 3, 7});
  ASSERT_NE(frame.PortScrollBar(), nullptr);
  EXPECT_EQ(frame.PortScrollBar()->maximum(), 0);
  frame.PortScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(ShownBars(frame), (std::vector<int>{0, 3, 7}));
}

TEST_F(PortStartup, OnePortHasNoScrollBar) {
  CMainFrame& frame = Start({4});
  EXPECT_EQ(frame.PortScrollBar(), nullptr);
  EXPECT_NE(frame.Bar(4), nullptr);
}

// What each bar shows, as its two lines, images, Abort button and progress strip show it.
struct BarLook {
  std::vector<std::string> portLine, statusLine;
  int portImage, statusImage;
  bool red, abortShown, stripShown;
  int stripPosition;
  bool operator==(const BarLook&) const = default;
};

void PrintTo(const BarLook& look, std::ostream* os) {
  for (const auto& text : look.portLine) *os << '[' << text << ']';
  for (const auto& text : look.statusLine) *os << '[' << text << ']';
  *os << " images " << look.portImage << '/' << look.statusImage << (look.red ? " red" : "")
      << (look.abortShown ? " abort" : "") << (look.stripShown ? " strip " : " no strip ") << look.stripPosition;
}

BarLook LookOf(const CPortStatusBar& bar) {
  BarLook look{{}, {}, bar.PortImage(), bar.StatusImage(),
               bar.PortLine()->topLevelItem(0)->foreground(0).color() == QColor(255, 0, 0),
               !bar.AbortButton()->isHidden(), !bar.ProgressStrip()->isHidden(), bar.ProgressStrip()->Position()};
  for (int c = 0; c < 3; ++c) look.portLine.push_back(bar.PortLineText(c).toStdString());
  for (int c = 0; c < 2; ++c) look.statusLine.push_back(bar.StatusLineText(c).toStdString());
  return look;
}

// Minimise and restore leave every bar as it was: the failed port's reason and look, the other
// ports' texts and strips, which bars the scroll bar shows; and what a session writes while the
// window is minimised shows once it is restored.
TEST_F(PortStartup, MinimiseAndRestoreKeepWhatEveryBarShows) {
  CMainFrame& frame = Start({0, 1, 2, 3, 4, 5, 6, 7});  // more bars than fit, so that they scroll
  for (int port : {0, 2, 3, 4, 5, 6, 7}) world.Line(port).state = 3;
  world.Line(1).state = 255;
  world.Line(1).openResult = -5;
  world.Second();
  Dialog().ContinueButton()->click();
  frame.Bar(2)->SetStatusText("Receiving alarm report");
  frame.Bar(2)->ProgressStrip()->FillTo(2, 5, 0);
  frame.PortScrollBar()->setValue(1);
  frame.show();
  QApplication::processEvents();
  const std::array<CPortStatusBar*, 3> bars{frame.Bar(0), frame.Bar(1), frame.Bar(2)};
  std::vector<BarLook> before;
  for (CPortStatusBar* bar : bars) before.push_back(LookOf(*bar));
  ASSERT_EQ(before[1].statusLine[1], "Comm2 does not exist.");
  ASSERT_TRUE(before[1].red);

  frame.setWindowState(Qt::WindowMinimized);
  QApplication::processEvents();
  ASSERT_TRUE(frame.isMinimized());
  ASSERT_EQ(frame.Bar(0), bars[0]) << "the bars stay while the window is minimised";
  bars[0]->SetStatusText("Answering a call");  // the session's news while minimised
  before[0].statusLine[1] = "Answering a call";
  frame.setWindowState(Qt::WindowNoState);
  QApplication::processEvents();

  for (std::size_t at = 0; at < bars.size(); ++at) {
    SCOPED_TRACE(at);
    ASSERT_EQ(frame.Bar(static_cast<int>(at)), bars[at]) << "the same bar, not one made again";
    EXPECT_EQ(LookOf(*bars[at]), before[at]);
  }
  ASSERT_NE(frame.PortScrollBar(), nullptr);
  EXPECT_EQ(frame.PortScrollBar()->value(), 1);
  EXPECT_TRUE(bars[0]->isHidden()) << "scrolled down by one: the lowest port stays hidden";
  EXPECT_FALSE(bars[1]->isHidden());
  EXPECT_FALSE(bars[2]->isHidden());
}

struct BarStateCase {
  const char* name;
  std::function<void(FrameWorld&)> reach;  // brings Comm1 to the state, the window shown
  BarLook look;
};

void PrintTo(const BarStateCase& c, std::ostream* os) { *os << c.name; }

class PortBarState : public PortStartup, public ::testing::WithParamInterface<BarStateCase> {};

// A bar shows the state its port is in: the image of a working line and Abort only once the port
// has opened; before the logon (and behind a box that refuses it) no port has been opened.
TEST_P(PortBarState, TheBarShowsIt) {
  world.UsePorts({0});
  CMainFrame& frame = world.MakeFrame();
  frame.show();
  GetParam().reach(world);
  QApplication::processEvents();
  EXPECT_EQ(LookOf(*frame.Bar(0)), GetParam().look);
  EXPECT_EQ(frame.Bar(0)->AbortButton()->isVisible(), GetParam().look.abortShown);
}

void RequestTheStart(FrameWorld& world) {
  world.frame->RequestPortStart();
  world.Second();
}

const std::vector<std::string> kPortLine{"Comm1", "9600 Baud", "Modem"};

INSTANTIATE_TEST_SUITE_P(
    States, PortBarState,
    ::testing::Values(
        BarStateCase{"BeforeTheLogon", [](FrameWorld&) {},
                     {kPortLine, {"", ""}, CPortStatusBar::kPortImage, -1, false, false, true, 0}},
        BarStateCase{"WhileOpening",
                     [](FrameWorld& world) {
                       RequestTheStart(world);
                       world.frame->Bar(0)->SetStatusText("Setting up the modem");  // as its session says
                       world.Second();
                     },
                     {kPortLine, {"", "Setting up the modem"}, CPortStatusBar::kPortImage, -1, false, false, true, 0}},
        BarStateCase{"Opened",
                     [](FrameWorld& world) {
                       RequestTheStart(world);
                       world.Line(0).state = 3;
                       world.Second();
                     },
                     {kPortLine, {"", "Waiting for calls"}, CPortStatusBar::kPortImage, CPortStatusBar::kReadyImage,
                      false, true, true, 0}},
        BarStateCase{"FailedToOpen",
                     [](FrameWorld& world) {
                       RequestTheStart(world);
                       world.Line(0).state = 255;
                       world.Line(0).openResult = -3;
                       world.Second();
                     },
                     {kPortLine, {"", "Comm1 did not accept the line settings."}, CPortStatusBar::kFailedImage,
                      CPortStatusBar::kFailedImage, true, false, false, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeviceCase {
  const char* name;
  int deviceType;
  const char* text;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class PortDeviceText : public PortStartup, public ::testing::WithParamInterface<DeviceCase> {};

// The device a port's bar and its Opening Ports row name is the one the port table sets up, in
// the words the configuration dialog uses for it.
TEST_P(PortDeviceText, NamesTheDeviceInTheBarAndTheDialogRow) {
  world.UsePorts({9}, GetParam().deviceType);
  CMainFrame& frame = Start({});
  EXPECT_EQ(frame.Bar(9)->PortLineText(2).toStdString(), GetParam().text);
  EXPECT_EQ(Column(*Dialog().List(), 2)[0], GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Devices, PortDeviceText,
                         ::testing::Values(DeviceCase{"Modem", 0, "Modem"},
                                           DeviceCase{"DirectCable", 1, "Direct cable"},
                                           DeviceCase{"Pad", 8, "PAD (packet radio)"},
                                           DeviceCase{"GsmModem", 9, "GSM modem"},
                                           DeviceCase{"RadioModem", 17, "Radio modem"},
                                           DeviceCase{"AnotherType", 6, "Unknown device"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A script that answered "U" and also holds the alarm-lines step: the report parser runs first,
// then the line parser, on the same capture.
TEST_F(PortStartup, AFinishedCallGoesToTheReportParserThenTheLineParser) {
  CMainFrame& frame = world.MakeFrame();
  const std::string capture = world.dir / "coma0000.tmp";
  const std::string bytes =
      "ZNK1 ALARM REPORT 14:30    05/03/19\r\nDUAL IDENT =AB12345,X\r\nALARM = 09:07\r\n1 LOWER ALARM\r\n"
      "ALARM " + PayloadText(PayloadBytes("AB12345", 5, 4, {10, 9, 5, 3, 19}, 0)) + "\r\n";
  frame.ReloadAlarms();
  frame.OnFinishedCall({0, capture, bytes, true, true});  // the bytes the poller read at the hand-over
  CAlarmList& list = frame.Core().GetAlarmList();
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.First()->alarm[30], 2) << "the report's lower alarm first";
  EXPECT_EQ(list.Next()->alarm[24 + 1], 10) << "then the coded line's (minute 10)";
  EXPECT_EQ(frame.AlarmRowCount(), 2);
  EXPECT_EQ(frame.UnacknowledgedCount(), 2);
}

}  // namespace
}  // namespace korv::test
