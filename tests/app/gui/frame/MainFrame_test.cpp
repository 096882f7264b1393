// The main frame's timer loop on a driven clock: the title by mode, the clock pane, the work
// done once per second, the count pane, the flashing and the repeated sound.
#include <gtest/gtest.h>

#include <QLabel>

#include <filesystem>

#include "app/gui/frame/FrameStatusBar.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/support/QtEnvironment.h"

namespace korv::test {
namespace {

[[maybe_unused]] const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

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
