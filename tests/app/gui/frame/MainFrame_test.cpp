// The main frame's timer loop on a driven clock: the title by mode, the clock pane, the work
// done once per second, the count pane, the flashing and the repeated sound.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <filesystem>
#include <functional>

#include "app/core/AlarmList.h"
#include "app/gui/config/ConfigDialogsLibrary.h"
#include "app/gui/dialogs/HelpBar.h"
#include "app/gui/frame/FrameStatusBar.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/ProgramIcon.h"
#include "app/gui/frame/WindowPlacement.h"
#include "app/gui/grid/StoreWaitTexts.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/grid/ViewPrompts.h"
#include "app/gui/support/QtEnvironment.h"

namespace korv::test {
namespace {

struct TitleCase {
  const char* name;
  const char* programPath;
  const char* title;
  int mode;
};

// Cases print by their name, so the test names stay short and stable.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class FrameTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(FrameTitle, ComesFromTheProgramName) {
  FrameWorld world;
  world.UsePorts({0});
  CMainFrame& frame = world.MakeFrame(GetParam().programPath);
  EXPECT_EQ(frame.windowTitle().toStdString(), GetParam().title);
  EXPECT_EQ(frame.Mode(), GetParam().mode);
  // A remote instance has no ports: its start-up is over at once.
  EXPECT_EQ(frame.PortStartState(), GetParam().mode == kModeRemote ? PortStart::kRunning : PortStart::kWaiting);
  EXPECT_EQ(frame.Bar(0) != nullptr, GetParam().mode != kModeRemote);
}

INSTANTIATE_TEST_SUITE_P(Modes, FrameTitle,
                         ::testing::Values(TitleCase{"Normal", "/opt/korvane/korvane", "Korvane V4.84", 0},
                                           TitleCase{"Service", "korvaneservice", "Korvane V4.84", 1},
                                           TitleCase{"RemoteInCapitals", "C:\\KORV\\REMOTEKORVANE.EXE",
                                                     "Korvane Remote V4.84", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlacementCase {
  const char* name;
  QRect available;
  QRect client;  // of a window that is not maximised
  bool maximised;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class FirstWindow : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(FirstWindow, ShowsTheWholeGridOrFillsASmallerScreen) {
  const FirstPlacement placement = FirstWindowPlacement(GetParam().available);
  EXPECT_EQ(placement.maximised, GetParam().maximised);
  if (!GetParam().maximised) {
    EXPECT_EQ(placement.geometry, GetParam().client);
  }
  EXPECT_TRUE(GetParam().available.contains(placement.geometry));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FirstWindow,
    ::testing::Values(PlacementCase{"Screen1280x800", QRect(0, 0, 1280, 800), QRect(10, 30, 1260, 740), false},
                      PlacementCase{"FullHdScreen", QRect(0, 0, 1920, 1080), QRect(330, 170, 1260, 740), false},
                      PlacementCase{"SecondScreenAtTheRight", QRect(1920, 0, 1280, 1024), QRect(1930, 142, 1260, 740),
                                    false},
                      PlacementCase{"Screen1280x800WithAPanel", QRect(0, 32, 1280, 768), QRect(), true},
                      PlacementCase{"Screen1024x768", QRect(0, 0, 1024, 768), QRect(), true}),
    [](const auto& info) { return std::string(info.param.name); });

// At its first size the window shows every column of the grid beside the help bar: no column
// is left for the operator to scroll to.
TEST(MainFrame, FirstSizeShowsEveryGridColumnBesideTheHelpBar) {
  FrameWorld world;
  world.WriteStore({Alarm("_ABC001", {12, 40, 9, 14, 11, 23}, 5, 2), Alarm("_ABC002", {0, 5, 7, 14, 11, 23}, 3, 0),
                    Alarm("AB01", {30, 12, 8, 14, 11, 23}, 2, 1, 1)});
  world.settings.GetDisplaySettings().displayMode = 1;
  world.settings.GetDisplaySettings().periodCode = 0;
  CMainFrame& frame = world.MakeFrame();
  frame.setWindowState(Qt::WindowNoState);  // the offscreen screen is smaller than the first size
  frame.show();
  frame.resize(kFirstWindowSize);
  frame.ReloadAlarms();
  QApplication::processEvents();
  ASSERT_TRUE(frame.HelpBarShown());
  ASSERT_EQ(frame.AlarmRowCount(), 3);
  EXPECT_EQ(frame.View().Grid().GetColumnCount(), 7);
  EXPECT_EQ(frame.View().Grid().horizontalScrollBar()->maximum(), 0);
}

TEST(MainFrame, OpensWhereItsPlacementSaysWithTheProgramsIcon) {
  FrameWorld world;
  CMainFrame& frame = world.MakeFrame();
  const FirstPlacement placement = FirstWindowPlacement(frame.screen()->availableGeometry());
  EXPECT_EQ((frame.windowState() & Qt::WindowMaximized) != 0, placement.maximised);
  EXPECT_EQ(frame.size(), placement.geometry.size());
  EXPECT_FALSE(frame.windowIcon().isNull());
  for (int size : {16, 32}) EXPECT_TRUE(frame.windowIcon().availableSizes().contains(QSize(size, size))) << size;
}

// Opens a window modally and answers the icon its platform window carries (at 16 pixels), then
// closes it; a null image when no window opened.
QImage IconOfModalWindow(const std::function<void()>& open) {
  QImage icon;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!modal) return;
    watch.stop();
    icon = modal->windowHandle()->icon().pixmap(16).toImage();
    modal->reject();
  });
  watch.start(10);
  open();
  return icon;
}

// Every window of the program carries its icon, also those shown without an owner: the
// configuration library's dialogs and the boxes of the start.
TEST(MainFrame, EveryWindowCarriesTheProgramsIcon) {
  FrameWorld world;
  world.WriteStore({Alarm("_ABC001", {12, 40, 9, 14, 11, 23}, 5, 2)});
  CMainFrame& frame = world.MakeFrame();
  frame.ReloadAlarms();
  const AlarmListNode* alarm = frame.Core().GetAlarmList().First();
  ASSERT_NE(alarm, nullptr);
  CConfigDialogsLibrary library;
  int size = 0;
  const std::uint8_t* rights = world.users.GetRightsData(size);
  const ConfigurationBlock block{kModeNormal};
  const QImage programIcon = ProgramIcon().pixmap(16).toImage();
  const std::pair<const char*, std::function<void()>> windows[] = {
      {"data folder", [&] { library.DisplayDatabasePath(world.settings, block, rights, 0); }},
      {"ports", [&] { library.DisplayKorvaneSimple(world.settings, block, rights, 0); }},
      {"advanced", [&] { library.DisplayKorvaneAdvanced(world.settings, block, rights, 0); }},
      {"data period", [&] { frame.ShowGraphDialog(alarm); }},
      {"Access Denied box",
       [&] { CQtMessageBoxes().Show(nullptr, "no right", "Access Denied", BoxIcon::kError, BoxButtons::kOk); }},
  };
  for (const auto& [name, open] : windows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(IconOfModalWindow(open), programIcon);
  }
}

TEST(MainFrame, ClockPaneShowsTheOffsetTimeInTheDateFormat) {
  FrameWorld world;
  CMainFrame& frame = world.MakeFrame();
  world.paneNow = kFrameStart + 3600;  // the configured offset is the clock's own business
  world.Second();
  EXPECT_EQ(frame.Panes().PaneText(CFrameStatusBar::kClockPane).toStdString(), " 14/11/2023  23:13:20");
  EXPECT_EQ(frame.Panes().PaneText(3).toStdString(), "  Time:");
  EXPECT_EQ(frame.Panes().PaneText(1).toStdString(), "Unacknowledged:");
}

TEST(MainFrame, WorksOncePerProgramSecondAndMovesMidnightOnANewDay) {
  FrameWorld world;
  CMainFrame& frame = world.MakeFrame();
  frame.SetUnacknowledgedCount(1);
  world.Second();
  frame.OnTimer();  // the same second again: nothing more
  frame.OnTimer();
  EXPECT_EQ(world.alert->flashes.size(), 1u);
  EXPECT_EQ(frame.Now(), kFrameStart + 1);

  const std::int64_t day = 86400;
  const std::int64_t midnight = kFrameStart - kFrameStart % day;
  EXPECT_EQ(frame.Midnight(), midnight);
  world.programNow = midnight + day - 2;  // the next second is the last of the day
  world.Second();
  EXPECT_EQ(frame.Midnight(), midnight);
  world.Second();
  EXPECT_EQ(frame.Midnight(), midnight + day);
  EXPECT_TRUE(frame.NewDay()) << "kept until a second with every line quiet";
}

TEST(MainFrame, CountPaneIsWhiteOnRedWhileAlarmsWait) {
  FrameWorld world;
  CMainFrame& frame = world.MakeFrame();
  QLabel* pane = frame.Panes().Pane(CFrameStatusBar::kCountPane);
  ASSERT_TRUE(frame.ReloadAlarms());
  frame.SetUnacknowledgedCount(3);
  EXPECT_EQ(pane->text().toStdString(), "3");
  EXPECT_EQ(pane->palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_EQ(pane->palette().color(QPalette::WindowText), QColor(255, 255, 255));
  frame.SetUnacknowledgedCount(-2);
  EXPECT_EQ(pane->text().toStdString(), "0") << "a negative count shows as 0";
  EXPECT_EQ(frame.UnacknowledgedCount(), 0);
  EXPECT_EQ(pane->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_NE(pane->palette().color(QPalette::Window), QColor(255, 0, 0));
}

// What the window waits for has its own place: a tool tip's text in the message pane does not cover
// it, and at the window's first width it shows whole, the store's path and all.
TEST(MainFrame, TheWaitingTextKeepsItsPlaceWholeBesideATooltip) {
  FrameWorld world;
  CMainFrame& frame = world.MakeFrame();
  frame.setWindowState(Qt::WindowNoState);  // the offscreen screen is smaller than the first size
  frame.show();
  frame.resize(kFirstWindowSize);
  const QString waiting = StoreWaitNotice("/home/operator/korvane/DATA/alarmin.adt", kCauseSharingViolation);
  frame.ShowStoreNotice(waiting);
  frame.statusBar()->showMessage(QStringLiteral("Acknowledge the selected alarms"));
  QApplication::processEvents();
  auto* notice = frame.Panes().findChild<QLabel*>(QStringLiteral("StoreNotice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible()) << "a tool tip's text does not hide it";
  EXPECT_EQ(notice->text(), waiting);
  EXPECT_GE(notice->width(), notice->sizeHint().width()) << "not cut at the window's first width";
  EXPECT_EQ(frame.Panes().currentMessage().toStdString(), "Acknowledge the selected alarms");
  const QLabel* countLabel = frame.Panes().Pane(1);
  EXPECT_LE(notice->geometry().right(), countLabel->geometry().left()) << "beside the count, not over it";
  frame.ShowFilesWait(QStringLiteral("The start waits for the site database."), QStringLiteral("Waiting for it."));
  EXPECT_EQ(frame.Panes().Notice(), waiting + QStringLiteral("   Waiting for it."));
  frame.ShowStoreNotice(QString());
  frame.ShowFilesWait(QString(), QString());
  EXPECT_FALSE(notice->isVisible());
}

// Before the store was first read the pane counts nothing: it says so, and its first read shows
// the count.
TEST(MainFrame, CountPaneSaysTheStoreIsNotReadYetUntilItsFirstRead) {
  FrameWorld world;
  world.WriteStore({Alarm("_ABC001", {12, 40, 9, 14, 11, 23}, 5, 2)});
  world.waitForSettings = true;  // as the program's start makes its frame
  CMainFrame& frame = world.MakeFrame();
  QLabel* pane = frame.Panes().Pane(CFrameStatusBar::kCountPane);
  frame.UpdateAlarmCount();
  EXPECT_EQ(pane->text().toStdString(), "not read");
  EXPECT_EQ(pane->toolTip().toStdString(), "The alarm store has not been read yet: no alarm is counted.");
  EXPECT_EQ(pane->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_LE(pane->sizeHint().width(), pane->width()) << "the pane's word shows whole";
  frame.TakeSettings();
  EXPECT_EQ(pane->text().toStdString(), "1");
  EXPECT_EQ(pane->toolTip().toStdString(), "");
}

TEST(MainFrame, FlashesEveryOtherSecondAndPutsTheWindowBackOnce) {
  FrameWorld world;
  CMainFrame& frame = world.MakeFrame();
  world.Second();
  EXPECT_TRUE(world.alert->flashes.empty()) << "no alarm, no flash";
  frame.SetUnacknowledgedCount(1);
  world.Second(3);
  frame.SetUnacknowledgedCount(0);  // acknowledged during a flashed second
  world.Second(3);
  EXPECT_EQ(world.alert->flashes, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(frame.FlashPhase(), 0);
}

// The desktop's attention request shows nothing while the window is in front, so the window
// flashes by itself too: the title leads with the count and the count pane turns red on white
// on the flashed seconds; both are put back once no alarm waits.
TEST(MainFrame, FlashShowsInTheTitleAndTheCountPaneAlsoWhileTheWindowIsActive) {
  FrameWorld world;
  CMainFrame& frame = world.MakeFrame();
  frame.setWindowState(Qt::WindowNoState);
  frame.show();
  frame.activateWindow();
  QApplication::processEvents();
  ASSERT_TRUE(frame.isActiveWindow());
  const QLabel& pane = *frame.Panes().Pane(CFrameStatusBar::kCountPane);
  const QColor red(255, 0, 0), white(255, 255, 255);
  ASSERT_TRUE(frame.ReloadAlarms());
  frame.SetUnacknowledgedCount(2);
  std::vector<std::string> titles;
  std::vector<std::pair<QColor, QColor>> looks;  // the pane's background and text
  for (int second = 0; second < 4; ++second) {
    world.Second();
    titles.push_back(frame.windowTitle().toStdString());
    looks.emplace_back(pane.palette().color(QPalette::Window), pane.palette().color(QPalette::WindowText));
  }
  const std::string flashed = "Unacknowledged: 2 - Korvane V4.84", plain = "Korvane V4.84";
  EXPECT_EQ(titles, (std::vector<std::string>{flashed, plain, flashed, plain}));
  EXPECT_EQ(looks, (std::vector<std::pair<QColor, QColor>>{{white, red}, {red, white}, {white, red}, {red, white}}));
  EXPECT_EQ(frame.Title().toStdString(), plain) << "the title meant, whichever second it is";
  EXPECT_EQ(world.alert->flashes, (std::vector<bool>{true, false, true, false})) << "beside the desktop's request";

  world.Second();
  frame.SetUnacknowledgedCount(0);  // acknowledged during a flashed second
  world.Second(3);
  EXPECT_EQ(frame.windowTitle().toStdString(), plain);
  EXPECT_EQ(pane.palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_EQ(world.alert->flashes.size(), 6u) << "put back once, then no more flashing";
}

// The help bar's buttons carry the frame's tool tips, also in the message pane; the maximise
// button's says what a click does now.
TEST(MainFrame, HelpBarButtonsHaveToolTipsAndMaximiseFollowsTheBarsState) {
  FrameWorld world;
  CMainFrame& frame = world.MakeFrame();
  frame.show();
  auto button = [&frame](const char* name) { return frame.HelpBar().findChild<QToolButton*>(name); };
  ASSERT_NE(button("closeButton"), nullptr);
  ASSERT_NE(button("searchButton"), nullptr);
  QToolButton* maximise = button("maximiseButton");
  ASSERT_NE(maximise, nullptr);
  EXPECT_EQ(button("closeButton")->toolTip().toStdString(), "Close the help bar");
  EXPECT_EQ(button("searchButton")->toolTip().toStdString(), "Search the help");
  EXPECT_EQ(maximise->toolTip().toStdString(), "Enlarge the help bar");

  maximise->click();
  ASSERT_TRUE(frame.HelpBar().Maximised());
  QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), maximise->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(maximise, &tip);
  EXPECT_EQ(maximise->toolTip().toStdString(), "Restore the help bar");
  frame.HelpBar().ToggleMaximise();
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(maximise->mapToGlobal(QPoint(2, 2))));
  QApplication::sendEvent(maximise, &enter);
  EXPECT_EQ(frame.Panes().PaneText(0).toStdString(), "Enlarge the help bar") << "the message pane shows the tip";
}

TEST(MainFrame, SoundRepeatsOnTheMonotonicClockEvenWhenTheWallClockGoesBack) {
  FrameWorld world;
  AlarmDisplaySettings& display = world.settings.GetDisplaySettings();
  display.audibleAlarm = 1;
  display.repeatSeconds = 60;
  display.wavPath = "C:\\Sounds\\alarm.wav";
  CMainFrame& frame = world.MakeFrame();
  frame.SetUnacknowledgedCount(1);
  world.Second();
  EXPECT_EQ(world.alert->sounds.size(), 1u) << "the first second with an alarm waiting plays";
  EXPECT_EQ(world.alert->sounds[0], display.wavPath);
  world.Second(60);
  EXPECT_EQ(world.alert->sounds.size(), 1u);
  world.Second();
  EXPECT_EQ(world.alert->sounds.size(), 2u) << "61 seconds later";

  world.programNow -= 3600;  // the autumn change: the wall clock goes back an hour
  world.Second(60);
  EXPECT_EQ(world.alert->sounds.size(), 2u);
  world.Second();
  EXPECT_EQ(world.alert->sounds.size(), 3u) << "the repeat keeps its spacing";

  frame.SetUnacknowledgedCount(0);
  world.Second(200);
  EXPECT_EQ(world.alert->sounds.size(), 3u) << "silent once no alarm waits";
  display.audibleAlarm = 0;
  frame.SetUnacknowledgedCount(2);
  world.Second(100);
  EXPECT_EQ(world.alert->sounds.size(), 3u) << "the sound is switched off";
}

TEST(MainFrame, RemoteTitleSaysWhenTheSharedStoreCannotBeRead) {
  FrameWorld world;
  CMainFrame& frame = world.MakeFrame("remotekorvane");
  const std::string store = world.dir / "DATA/alarmin.adt";
  std::ofstream(store, std::ios::binary).put('\0');
  frame.ReloadAlarms();
  world.Second();
  EXPECT_EQ(frame.windowTitle().toStdString(), "Korvane Remote V4.84");
  std::filesystem::remove(store);
  world.Second();
  EXPECT_EQ(frame.windowTitle().toStdString(), "ERROR: UNABLE TO READ - " + store);
  std::ofstream(store, std::ios::binary).put('\0');
  world.Second();
  EXPECT_EQ(frame.windowTitle().toStdString(), "Korvane Remote V4.84");
}

}  // namespace
}  // namespace korv::test
