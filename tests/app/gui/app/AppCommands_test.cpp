// The application's commands on the main window: the Start menu enabled by the programs present
// and launching them, the configuration commands with the fake library (ignored while the ports
// open, a reload in place, a confirmed restart that closes the window, a remote instance's new
// folder taken in place) and with the program's own dialogs by the user's rights, and the About box.

#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>
#include <fstream>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include "app/gui/app/AppCommands.h"
#include "app/gui/config/ConfigDialogsLibrary.h"
#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/dialogs/SplashDialog.h"
#include "app/gui/frame/CommandIds.h"
#include "app/gui/frame/FrameMenus.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/support/ConfigDialogPerson.h"
#include "app/gui/support/FakeConfigurationLibrary.h"
#include "store/users/UserFileLayout.h"
#include "store/users/UserFileWriter.h"

namespace korv {
namespace {

using namespace test;

// Fixture over a simulated frame world, with a fake configuration library, a launcher that records
// launches and message boxes that record what they show, so each test reads what the commands did
// without starting a program or showing a box.
class AppCommandsTest : public ::testing::Test {
 protected:
  CAppCommands& Make(CMainFrame& frame) {
    // Built on the heap and kept in the member so a test can later call TakeRestart; "/bin/sh" is
    // passed as the program's own path, which is why a planned restart's arguments come back as
    // {"/bin/sh"}.
    commands = new CAppCommands(
        {frame, world.settings, world.texts, world.users, library, launcher, boxes, "/bin/sh"});
    return *commands;
  }
  // A normal instance whose port start-up has ended.
  CMainFrame& RunningFrame() {
    // The configuration commands are ignored until port start-up ends (see
    // ConfigurationWaitsForThePortStartUp), so tests that expect a configuration dialog begin from
    // this frame.
    CMainFrame& frame = world.MakeFrame();
    frame.RequestPortStart();
    // Advances the world one simulated second at a time, for at most 40 seconds, until the frame
    // reports kRunning; the EXPECT below makes a start-up that never finishes fail the test
    // instead of hanging it.
    for (int i = 0; i < 40 && frame.PortStartState() != PortStart::kRunning; ++i) world.Second();
    EXPECT_EQ(frame.PortStartState(), PortStart::kRunning);
    return frame;
  }
  // Fires the frame's own menu action, so the command goes through the same menu wiring a user's
  // click would.
  void Trigger(int command) { world.frame->Menus().Action(command)->trigger(); }

  FrameWorld world;
  FakeConfigurationLibrary library;
  RecordingLauncher launcher;
  RecordingBoxes boxes;
  CAppCommands* commands = nullptr;
};

TEST_F(AppCommandsTest, StartMenuItemsAreEnabledByTheProgramsPresent) {
  world.dir.Write("Dialwell.exe", "x");
  world.dir.Write("OSTREL32", "x");
  CMainFrame& frame = world.MakeFrame();
  Make(frame);
  // Only the launch commands with menu text 137 or 141 are expected enabled; every other entry in
  // kLaunchCommands must be disabled.
  for (const CommandId::LaunchCommand& c : CommandId::kLaunchCommands) {
    const bool present = c.menuText == 137 || c.menuText == 141;
    EXPECT_EQ(frame.Menus().Action(c.command)->isEnabled(), present) << c.command;
  }
  // The user name and password are set before the launch because the launcher receives them as
  // arguments after the program's full path.
  world.users.SetUserName("anna");
  world.users.SetPassword("s3cret");
  Trigger(32799);
  ASSERT_EQ(launcher.launches.size(), 1u);
  const std::string path = world.dir / "OSTREL32";
  EXPECT_EQ(launcher.launches[0].arguments, (std::vector<std::string>{path, "username=anna", "password=s3cret"}));
  EXPECT_EQ(launcher.launches[0].folder, world.dir.Path());
}

TEST_F(AppCommandsTest, ConfigurationWaitsForThePortStartUp) {
  CMainFrame& frame = world.MakeFrame();
  Make(frame);
  // Port start was never requested here, so the command returns before reaching the library and no
  // call is recorded.
  Trigger(CommandId::kConfiguration);
  EXPECT_TRUE(library.calls.empty());
}

TEST_F(AppCommandsTest, ADisplayChangeIsTakenWithoutARestart) {
  CMainFrame& frame = RunningFrame();
  Make(frame);
  // A short-splash setting is a display change: it is reloaded into the running settings with no
  // box and no restart planned.
  library.WillWrite([](SettingsRecord& r) { SetSettingU8(r, SettingsField::shortSplash, 1); });
  Trigger(CommandId::kAdvancedConfiguration);
  EXPECT_EQ(library.calls, std::vector<std::string>{"DisplayKorvaneAdvanced"});
  EXPECT_EQ(SettingU8(world.settings.GetRecord(), SettingsField::shortSplash), 1);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(commands->TakeRestart());
}

TEST_F(AppCommandsTest, AConfirmedPortChangeRestartsAfterTheWindowHasClosed) {
  CMainFrame& frame = RunningFrame();
  frame.show();
  Make(frame);
  world.users.SetUserName("anna");
  world.users.SetPassword("s3cret");
  // Marking port-table entry 7 in use needs a restart, so a confirmation box with caption text 973
  // appears, and the boxes answer it with OK.
  library.WillWrite([](SettingsRecord& r) { SetPortTableEntry(r, 7, {1, 4, 0}); });
  Trigger(CommandId::kConfiguration);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption.toStdString(), world.texts.GetText(973));
  EXPECT_TRUE(launcher.launches.empty()) << "nothing starts while this instance holds its ports";
  // The window is not closed during the command; it closes on the next simulated second, and only
  // then is the restart taken, with the working folder and two variables.
  world.Second();
  EXPECT_FALSE(frame.isVisible()) << "the window closes at the next timer tick";
  const std::optional<ProgramRestart> restart = commands->TakeRestart();
  ASSERT_TRUE(restart);
  EXPECT_EQ(restart->arguments, std::vector<std::string>{"/bin/sh"});
  EXPECT_EQ(restart->folder, world.settings.WorkingFolder());
  EXPECT_EQ(restart->variables.size(), 2u);
}

TEST_F(AppCommandsTest, ARemoteInstanceTakesANewDataFolderInPlaceWithoutAQuestion) {
  const std::string folder = world.dir / "OTHER";
  std::filesystem::create_directories(folder);
  // The other folder's store already holds one alarm, while the frame starts on its own data
  // folder, so the grid shows none until the folder changes.
  const std::vector<std::uint8_t> store = StoreRecord(Alarm("_ABC002", {0, 15, 10, 14, 11, 23}, 5, 1));
  std::ofstream(folder + "/alarmin.adt", std::ios::binary)
      .write(reinterpret_cast<const char*>(store.data()), static_cast<std::streamsize>(store.size()));
  CMainFrame& frame = world.MakeFrame("remotekorvane");
  frame.show();
  frame.ReloadAlarms();
  EXPECT_EQ(frame.AlarmRowCount(), 0);
  Make(frame);
  library.WillWrite([folder](SettingsRecord& r) { SetSettingText(r, SettingsField::dataFolder, folder); });
  // A remote instance's data-folder change is reloaded in place without a question, so the grid,
  // the occurrence file path and the unacknowledged count all follow the new folder.
  Trigger(CommandId::kConfiguration);
  EXPECT_EQ(library.calls, std::vector<std::string>{"DisplayRemoteKorvaneSimple"});
  EXPECT_TRUE(boxes.shown.empty()) << "no question";
  world.Second();
  EXPECT_TRUE(frame.isVisible()) << "no restart";
  EXPECT_FALSE(commands->TakeRestart());
  EXPECT_EQ(frame.AlarmRowCount(), 1) << "the grid shows the new folder's store";
  EXPECT_EQ(frame.Core().OccurrenceFile().FilePath(), folder + "/gisxport/alarm.occ");
  EXPECT_EQ(frame.UnacknowledgedCount(), 1);
}

TEST_F(AppCommandsTest, ARemoteInstanceIgnoresThePortTable) {
  CMainFrame& frame = world.MakeFrame("remotekorvane");
  Make(frame);
  // A remote instance opens no ports, so a port-table change is written into its settings at once
  // with no box and no restart.
  library.WillWrite([](SettingsRecord& r) { SetPortTableEntry(r, 3, {1, 4, 0}); });
  Trigger(CommandId::kConfiguration);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(commands->TakeRestart());
  EXPECT_EQ(GetPortTableEntry(world.settings.GetRecord(), 3).inUse, 1) << "taken in place";
}

// Both configuration commands with the program's own dialogs, for a logged-on user with or
// without the operator's right, and for a program that needs no logon: a person tries to change
// everything (the data folder, the ports, the mail server and the rest), then presses OK or Close.
struct UserCase {
  // Also gives the instantiated test its name suffix.
  const char* name;
  int operatorRight;  // -1: no rights loaded
  // Whether the person's edits are expected to reach the settings.
  bool mayChange;
};

class ConfigurationByRights : public AppCommandsTest, public ::testing::WithParamInterface<UserCase> {
 protected:
  void SetUp() override {
    // With operatorRight below zero, no rights profile is written or loaded, which is the case of
    // a program that needs no logon.
    world.settings.LoadSettings(1);
    if (GetParam().operatorRight < 0) return;
    std::vector<std::uint8_t> rights(1000, 0);
    rights[kRightRunProgram] = 1;
    rights[kRightAcknowledgeAndDelete] = static_cast<std::uint8_t>(GetParam().operatorRight);
    // The profile gives the run right and sets the acknowledge-and-delete right to the case's
    // value; it is written for user 5 under "staff" and then loaded, so the dialogs see these
    // rights.
    ASSERT_TRUE(WriteRightsProfile(world.dir.Path(), kThisProgramRightsSection, 5, "staff", rights));
    ASSERT_TRUE(world.users.LoadRights(world.dir.Path(), 5));
  }
  SettingsRecord Written() const {
    // A separate settings object over the same environment, so its record does not depend on
    // world.settings, which keeps its values when a change needs a restart.
    CAppSettings files(world.settings.Environment());
    files.SetDefaultSettings();
    return files.GetRecord();
  }

  ConfigDialogPerson person;
  // The dialogs library holds a reference to person, so each dialog shown is recorded in
  // person.seen.
  CConfigDialogsLibrary dialogs{std::ref(person)};
};

TEST_P(ConfigurationByRights, WhatTheUserCanChange) {
  CMainFrame& frame = RunningFrame();
  commands = new CAppCommands(
      {frame, world.settings, world.texts, world.users, dialogs, launcher, boxes, "/bin/sh"});
  const SettingsRecord before = Written();
  const std::string folder = world.settings.GetDataFolder();
  const std::string host = SettingText(world.settings.GetRecord(), SettingsField::smtpHost);

  Trigger(CommandId::kAdvancedConfiguration);
  ASSERT_EQ(person.seen.size(), 1u);
  EXPECT_EQ(person.seen[0].anyFieldEditable, GetParam().mayChange);
  // When the fields are editable, the person appends "9" to the mail host; the advanced command
  // takes that change in place.
  EXPECT_EQ(SettingText(world.settings.GetRecord(), SettingsField::smtpHost), GetParam().mayChange ? host + "9" : host)
      << "an advanced change is taken in place";
  EXPECT_TRUE(boxes.shown.empty());

  Trigger(CommandId::kConfiguration);
  ASSERT_EQ(person.seen.size(), 2u);
  const SettingsRecord after = Written();
  // The simple command's data-folder and port changes need a restart, so they appear only in the
  // record read back from the files, next to the restart box.
  EXPECT_EQ(SettingText(after, SettingsField::dataFolder), GetParam().mayChange ? folder + "9" : folder);
  EXPECT_EQ(GetPortTableEntry(after, 7).inUse, GetParam().mayChange ? 1 : 0);
  if (GetParam().mayChange) {
    ASSERT_EQ(boxes.shown.size(), 1u) << "the data folder and the ports need a restart";
    EXPECT_EQ(boxes.shown[0].caption.toStdString(), world.texts.GetText(973));
  } else {
    EXPECT_EQ(after, before) << "nothing was written";
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(world.settings.GetDataFolder(), folder);
  }
}

INSTANTIATE_TEST_SUITE_P(Users, ConfigurationByRights,
                         ::testing::Values(UserCase{"Viewer", 0, false}, UserCase{"Operator", 1, true},
                                           UserCase{"NoLogonRequired", -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppCommandsTest, AboutShowsTheWorkingFolderAndTheLibrarysVersion) {
  CMainFrame& frame = world.MakeFrame();
  Make(frame);
  QString shown;
  // The About box is modal, so the timer fires inside its loop, copies the info text and rejects
  // the box, letting Trigger return.
  QTimer::singleShot(100, [&shown] {
    if (auto* about = qobject_cast<CSplashDlg*>(QApplication::activeModalWidget())) {
      shown = about->InfoBox()->toPlainText();
      about->reject();
    }
  });
  Trigger(CommandId::kAbout);
  // The info text is the working folder, a line holding one space, then the library's name and
  // version separated by a tab.
  EXPECT_EQ(shown.toStdString(), world.settings.WorkingFolder() + "\n \nTarnell.DLL\tV4.84\n");
}

}  // namespace
}  // namespace korv
