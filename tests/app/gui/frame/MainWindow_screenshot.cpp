// The main window as an operator sees it: the Opening Ports dialog once the ports have opened
// (one failed), then the window with its port bars over the alarm grid (acknowledged, new and
// flagged alarms), without and with the help bar beside them, and with the help bar maximised;
// the port bars after the window was minimised and restored;
// the first window as it opens on the screen, also on a flashed second; the port bars before the
// logon, their ports not opened yet; the window while a sibling holds the alarm store, at the
// start and after a reload; and a world of 32 ports, its bars at the top, scrolled by the wheel
// and at the last position, and its Opening Ports dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QListWidget>
#include <QTreeWidget>

#include <filesystem>

#include "app/gui/dialogs/HelpBar.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/OpeningPortsDialog.h"
#include "app/gui/frame/WindowPlacement.h"
#include "app/gui/frame/FrameStatusBar.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/frame/support/WheelTurn.h"
#include "app/gui/support/EventsUntil.h"
#include "app/gui/support/QtEnvironment.h"
#include "app/gui/support/SharedFilesWorld.h"
#include "app/gui/support/Screenshot.h"
#include "app/support/HeldFile.h"
#include "store/settings/SettingsRecord.h"

namespace korv::test {
namespace {

class MainWindowScreenshot : public ::testing::Test {
 protected:
  MainWindowScreenshot() {
    world.UsePorts({0, 1});
    world.UsePorts({4}, 17);
    world.WriteStore({Alarm("_ABC001", {12, 40, 9, 14, 11, 23}, 5, 2),
                      Alarm("_ABC002", {0, 5, 7, 14, 11, 23}, 3 | 0x80, 0),
                      Alarm("AB01", {30, 12, 8, 14, 11, 23}, 2, 1, 1),
                      Alarm("_ZZZ999", {0, 0, 6, 14, 11, 23}, 10, 255),
                      Alarm("_ABC001", {45, 59, 5, 14, 11, 23}, 7, 3, 1)});
    world.settings.GetDisplaySettings().displayMode = 1;  // today's alarms, acknowledged ones too
    world.settings.GetDisplaySettings().periodCode = 0;
    LoadEnglishTexts(LanguageTable());  // the port bars' Abort text comes from the program's table
  }

  // Start-up as far as the finished dialog: ports 1 and 2 open (the modem on 2 never replied),
  // port 5 cannot be opened.
  CMainFrame& StartPorts(bool helpBar) {
    SetSettingU8(world.settings.GetRecord(), SettingsField::showHelpBar, helpBar ? 1 : 0);
    CMainFrame& frame = world.MakeFrame();
    frame.resize(1100, 640);
    frame.show();
    frame.ReloadAlarms();
    frame.UpdateAlarmCount();
    frame.RequestPortStart();
    world.Second();
    world.Line(0).state = world.Line(1).state = 3;
    world.Line(1).noReplyCount = 2;
    world.Line(4).state = 255;
    world.Line(4).openResult = -3;
    world.Second();
    return frame;
  }

  // The port start-up with every port open, as far as the closed Opening Ports dialog.
  void OpenEveryPort(CMainFrame& frame) {
    frame.RequestPortStart();
    world.Second();
    world.Line(0).state = world.Line(1).state = world.Line(4).state = 3;
    world.Second();
    frame.OpeningPortsDialog()->accept();
    QApplication::processEvents();
  }

  FrameWorld world;
};

TEST_F(MainWindowScreenshot, OpeningPortsDialogWithOneFailedPort) {
  EXPECT_TRUE(OnXServer()) << "run under Xvfb (ctest -L screenshot)";
  CMainFrame& frame = StartPorts(false);
  ASSERT_NE(frame.OpeningPortsDialog(), nullptr);
  EXPECT_FALSE(SaveScreenshot(*frame.OpeningPortsDialog(), "opening_ports_dialog").empty());
}

TEST_F(MainWindowScreenshot, MainWindowWithAlarmsAndPortBars) {
  CMainFrame& frame = StartPorts(false);
  frame.OpeningPortsDialog()->accept();
  QApplication::processEvents();
  world.Second();
  if (CPortStatusBar* bar = frame.Bar(0)) bar->SetStatusText("Receiving alarm report");
  EXPECT_EQ(frame.AlarmRowCount(), 5);
  EXPECT_FALSE(SaveScreenshot(frame, "main_window").empty());
}

// The bars after the window was minimised and restored: the failed port still says why.
TEST_F(MainWindowScreenshot, MainWindowAfterMinimiseAndRestore) {
  CMainFrame& frame = StartPorts(false);
  frame.OpeningPortsDialog()->accept();
  QApplication::processEvents();
  frame.setWindowState(Qt::WindowMinimized);
  QApplication::processEvents();
  frame.setWindowState(Qt::WindowNoState);
  QApplication::processEvents();
  EXPECT_EQ(frame.Bar(4)->StatusLineText(1).toStdString(), "Comm5 did not accept the line settings.");
  EXPECT_FALSE(SaveScreenshot(frame, "main_window_after_minimise_and_restore").empty());
}

TEST_F(MainWindowScreenshot, MainWindowWithTheHelpBar) {
  CMainFrame& frame = StartPorts(true);
  frame.OpeningPortsDialog()->accept();
  QApplication::processEvents();
  EXPECT_TRUE(frame.HelpBarShown());
  EXPECT_FALSE(SaveScreenshot(frame, "main_window_help_bar").empty());
}

TEST_F(MainWindowScreenshot, MainWindowWithTheHelpBarMaximised) {
  CMainFrame& frame = StartPorts(true);
  frame.OpeningPortsDialog()->accept();
  QApplication::processEvents();
  frame.HelpBar().ToggleMaximise();
  QApplication::processEvents();
  EXPECT_EQ(frame.HelpBar().width(), frame.centralWidget()->width());
  EXPECT_FALSE(SaveScreenshot(frame, "main_window_help_bar_maximised").empty());
}

// The window as it first opens on the screen (1260 x 740 on the 1280-pixel-wide screen), with
// the help bar; then on a flashed second while three alarms wait.
TEST_F(MainWindowScreenshot, FirstWindowAsItOpens) {
  SetSettingU8(world.settings.GetRecord(), SettingsField::showHelpBar, 1);
  CMainFrame& frame = world.MakeFrame();
  EXPECT_EQ(frame.size(), kFirstWindowSize);
  frame.show();
  frame.ReloadAlarms();
  frame.UpdateAlarmCount();
  OpenEveryPort(frame);
  EXPECT_EQ(frame.AlarmRowCount(), 5);
  EXPECT_FALSE(SaveScreenshot(frame, "first_window").empty());
  world.Second();
  ASSERT_EQ(frame.FlashPhase(), 1) << "the second just gone was a flashed one";
  EXPECT_FALSE(SaveScreenshot(frame, "first_window_flashed").empty());
}

// Before the logon (and behind a box that refuses it) no port has been opened: the bars show
// neither the image of a working line nor Abort; nor while the ports open, when a session's
// text stands in its bar's status line where the text of an open port will stand.
TEST_F(MainWindowScreenshot, PortBarsBeforeTheLogonAndWhileThePortsOpen) {
  CMainFrame& frame = world.MakeFrame();
  frame.resize(1100, 640);
  frame.show();
  QApplication::processEvents();
  EXPECT_FALSE(frame.Bar(0)->AbortButton()->isVisible());
  EXPECT_FALSE(SaveScreenshot(frame, "main_window_ports_before_logon").empty());
  frame.RequestPortStart();
  world.Second();
  frame.Bar(0)->SetStatusText("Setting up the modem");
  world.Line(1).state = 3;
  world.Second();
  EXPECT_FALSE(frame.Bar(0)->AbortButton()->isVisible());
  EXPECT_TRUE(frame.Bar(1)->AbortButton()->isVisible());
  EXPECT_FALSE(SaveScreenshot(frame, "main_window_ports_opening").empty());
}

// The start while siblings hold the site database and the help text: the window at its first size
// says in the status bar and the grid what the start waits for, the count pane that no alarm is
// read yet, and the help bar that its text waits; then the same window once the holds have ended.
TEST(SharedFilesScreenshot, TheStartWaitsForTheSiteDatabaseAndTheHelpText) {
  SharedFilesWorld shared;
  std::filesystem::copy_file(std::string(KORV_TEST_TOOLS_DIR) + "/Korvane Help.eng", shared.Path("Korvane Help.eng"));
  SetSettingU8(shared.world.settings.GetRecord(), SettingsField::showHelpBar, 1);
  shared.world.settings.LoadSettings(1);
  auto index = std::make_unique<HeldFile>(shared.Path("DATA/loggerdb.idx"), HeldFile::Hold::kExclusive);
  auto help = std::make_unique<HeldFile>(shared.Path("Korvane Help.eng"), HeldFile::Hold::kExclusive);
  ASSERT_TRUE(index->Ok() && help->Ok());
  CMainFrame& frame = shared.MakeStartingFrame();
  frame.show();
  shared.run->Begin();
  shared.Second();
  ASSERT_EQ(shared.run->GetState(), CStartRun::State::kWaiting);
  EXPECT_FALSE(SaveScreenshot(frame, "main_window_start_waits_for_the_site_database").empty());
  index.reset();
  help.reset();
  ASSERT_TRUE(shared.SecondsUntil([&] { return shared.GridText(1, 6) == kSharedSiteName; }));
  ASSERT_TRUE(EventsUntil([&] { return frame.HelpBar().Topics()->count() > 0; }));
  EXPECT_FALSE(SaveScreenshot(frame, "main_window_start_after_the_holds").empty());
}

// A sibling holds the alarm store: the window as the start leaves it (no alarm read yet), and
// after a reload that found the store held (the alarms as last read); the status bar says why.
TEST_F(MainWindowScreenshot, MainWindowWaitingForTheHeldStore) {
  world.waitForSettings = true;
  SetSettingU8(world.settings.GetRecord(), SettingsField::showHelpBar, 1);
  auto held = std::make_unique<HeldFile>(world.dir / "DATA/alarmin.adt", HeldFile::Hold::kExclusive);
  ASSERT_TRUE(held->Ok());
  CMainFrame& frame = world.MakeFrame();
  frame.show();
  frame.TakeSettings();  // the start's last step
  OpenEveryPort(frame);
  EXPECT_EQ(frame.AlarmRowCount(), 0);
  EXPECT_FALSE(frame.Panes().Notice().isEmpty());
  EXPECT_FALSE(SaveScreenshot(frame, "main_window_store_held_at_start").empty());

  held->Release();
  world.Second();
  ASSERT_EQ(frame.AlarmRowCount(), 5);
  held = std::make_unique<HeldFile>(world.dir / "DATA/alarmin.adt", HeldFile::Hold::kExclusive);
  EXPECT_FALSE(frame.ReloadAlarms());
  QApplication::processEvents();
  EXPECT_EQ(frame.AlarmRowCount(), 5);
  EXPECT_FALSE(SaveScreenshot(frame, "main_window_store_held").empty());
}

class ManyPortsScreenshot : public MainWindowScreenshot {
 protected:
  CMainFrame& StartAllPorts() {
    world.UseFirstPorts(32);
    world.UsePorts({9}, 8);
    world.UsePorts({10}, 9);
    world.UsePorts({30}, 17);
    SetSettingU8(world.settings.GetRecord(), SettingsField::showHelpBar, 1);
    CMainFrame& frame = world.MakeFrame();
    frame.show();
    frame.ReloadAlarms();
    frame.UpdateAlarmCount();
    frame.RequestPortStart();
    world.Second();
    for (int port = 0; port < 32; ++port) world.Line(port).state = 3;
    world.Line(29).state = 255;
    world.Line(29).openResult = -3;
    world.Second();
    return frame;
  }
};

TEST_F(ManyPortsScreenshot, OpeningPortsDialogOf32Ports) {
  CMainFrame& frame = StartAllPorts();
  ASSERT_NE(frame.OpeningPortsDialog(), nullptr);
  frame.OpeningPortsDialog()->List()->scrollToBottom();
  EXPECT_FALSE(SaveScreenshot(*frame.OpeningPortsDialog(), "opening_ports_dialog_32_ports").empty());
  EXPECT_TRUE(frame.screen()->availableGeometry().contains(frame.OpeningPortsDialog()->frameGeometry()));
}

TEST_F(ManyPortsScreenshot, MainWindowWith32Ports) {
  CMainFrame& frame = StartAllPorts();
  frame.OpeningPortsDialog()->accept();
  QApplication::processEvents();
  world.Second();
  EXPECT_FALSE(SaveScreenshot(frame, "main_window_32_ports").empty());
  TurnWheel(*frame.Bar(0)->StatusLine()->viewport(), 1);
  QApplication::processEvents();
  EXPECT_GT(frame.PortScrollBar()->value(), 0);
  EXPECT_FALSE(SaveScreenshot(frame, "main_window_32_ports_wheel").empty());
  frame.PortScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  QApplication::processEvents();
  EXPECT_TRUE(frame.Bar(31)->isVisible());
  EXPECT_FALSE(SaveScreenshot(frame, "main_window_32_ports_last").empty());
}

}  // namespace
}  // namespace korv::test
