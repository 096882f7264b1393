// Each configuration change and what follows it: nothing while the ports are being opened, the
// settings loaded again in place, or a restart; the restart's question, its refusal and its
// launch of the program's own path.

#include <gtest/gtest.h>

#include "app/core/AlarmList.h"
#include "app/gui/app/ConfigurationCommands.h"
#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/support/FakeConfigurationLibrary.h"
#include "store/settings/AppSettings.h"
#include "store/support/SettingsTestWorld.h"
#include "store/users/UserStore.h"

namespace korv {
namespace {

using namespace test;

class ConfigurationCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.SetDefaultSettings();
    settings.LoadSettings(1);
  }
  // Ports count as started unless a test says otherwise, so the library is reached.
  ConfigurationOutcome Run(int mode, bool advanced = false, bool portsStarted = true) {
    return RunConfigurationCommand(library, settings, users, mode, advanced, portsStarted);
  }

  ScratchFolder dir;
  CAppSettings settings{PinnedSettingsEnvironment(dir.Path())};
  CUserStore users;
  FakeConfigurationLibrary library;
};

TEST_F(ConfigurationCommand, WhileThePortsAreBeingOpenedNothingHappens) {
  EXPECT_EQ(Run(kModeNormal, false, false), ConfigurationOutcome::kIgnored);
  EXPECT_EQ(Run(kModeService, true, false), ConfigurationOutcome::kIgnored);
  EXPECT_TRUE(library.calls.empty());
  // Ignoring a command while ports open applies only to modes that open ports; a remote instance
  // goes on to the library and reloads.
  EXPECT_EQ(Run(kModeRemote, false, false), ConfigurationOutcome::kReloaded) << "a remote instance opens no port";
}

TEST_F(ConfigurationCommand, EachModeAndCommandHasItsEntry) {
  Run(kModeNormal);
  Run(kModeNormal, true);
  Run(kModeRemote);
  Run(kModeRemote, true);
  EXPECT_EQ(library.calls, (std::vector<std::string>{"DisplayKorvaneSimple", "DisplayKorvaneAdvanced",
                                                     "DisplayRemoteKorvaneSimple", "DisplayRemoteKorvaneAdvanced"}));
  // With no rights loaded, each of the four calls passes false for rights.
  EXPECT_EQ(library.rightsGiven, std::vector<bool>(4, false)) << "no rights loaded: none passed";
}

TEST_F(ConfigurationCommand, CancelledChangesNothing) {
  // An answer of 0 from the library counts as a cancel, and the record must stay byte for byte the
  // same.
  library.answer = 0;
  const SettingsRecord before = settings.GetRecord();
  EXPECT_EQ(Run(kModeNormal), ConfigurationOutcome::kCancelled);
  EXPECT_EQ(settings.GetRecord(), before);
}

TEST_F(ConfigurationCommand, ADisplayChangeIsTakenInPlace) {
  library.WillWrite([](SettingsRecord& r) { SetSettingU8(r, SettingsField::shortSplash, 1); });
  EXPECT_EQ(Run(kModeNormal), ConfigurationOutcome::kReloaded);
  EXPECT_EQ(SettingU8(settings.GetRecord(), SettingsField::shortSplash), 1);
}

TEST_F(ConfigurationCommand, APortChangeRestartsOnlyOutsideRemoteMode) {
  library.WillWrite([](SettingsRecord& r) { SetPortTableEntry(r, 4, {1, 4, 0}); });
  EXPECT_EQ(Run(kModeNormal), ConfigurationOutcome::kRestart);
  // The normal run comes first and leaves the record unchanged, so the remote run that follows is
  // what sets entry 4 in use.
  EXPECT_EQ(GetPortTableEntry(settings.GetRecord(), 4).inUse, 0) << "the running program keeps its settings";
  EXPECT_EQ(Run(kModeRemote), ConfigurationOutcome::kReloaded);
  EXPECT_EQ(GetPortTableEntry(settings.GetRecord(), 4).inUse, 1);
}

TEST_F(ConfigurationCommand, ADataFolderChangeRestartsInEveryMode) {
  library.WillWrite([this](SettingsRecord& r) { SetSettingText(r, SettingsField::dataFolder, dir.Path() + "/OTHER"); });
  EXPECT_EQ(Run(kModeNormal), ConfigurationOutcome::kRestart);
  EXPECT_EQ(Run(kModeRemote), ConfigurationOutcome::kRestart);
}

// Returns firstAnswer for the first box and OK for every later one, so a test can refuse the
// restart question and still see the box that follows.
class AnsweringBoxes : public RecordingBoxes {
 public:
  int Show(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) override {
    RecordingBoxes::Show(owner, text, caption, icon, buttons);
    return shown.size() == 1 ? firstAnswer : kBoxOk;
  }
  int firstAnswer = kBoxOk;
};

TEST(RestartQuestion, DeclinedKeepsTheProgramRunning) {
  AnsweringBoxes boxes;
  boxes.firstAnswer = kBoxCancel;
  CLanguageTable texts = NumberedTexts();
  bool close = false;
  // Texts come back as "T" plus their number; after a refusal a second box with text 975 and
  // caption 973 follows, close stays false and no restart is returned.
  EXPECT_FALSE(ConfirmRestart({boxes, texts}, true, "/bin/sh", "/srv", nullptr, close));
  EXPECT_FALSE(close);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "T972");
  EXPECT_EQ(boxes.shown[1].text, "T975");
  EXPECT_EQ(boxes.shown[1].caption, "T973");
}

TEST(RestartQuestion, ConfirmedPlansTheOwnPathAndCloses) {
  AnsweringBoxes boxes;
  CLanguageTable texts = NumberedTexts();
  CUserStore users;
  users.SetUserName("anna");
  users.SetPassword("s3cret");
  bool close = false;
  // With name and password set, the planned restart carries two variables, and only the question
  // box is shown.
  const std::optional<ProgramRestart> restart = ConfirmRestart({boxes, texts}, true, "/bin/sh", "/srv", &users, close);
  EXPECT_TRUE(close);
  ASSERT_TRUE(restart);
  EXPECT_EQ(restart->arguments, std::vector<std::string>{"/bin/sh"});
  EXPECT_EQ(restart->variables.size(), 2u);
  EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST(RestartQuestion, AProgramThatCannotRunIsNamedAndTheProgramStillCloses) {
  AnsweringBoxes boxes;
  CLanguageTable texts = NumberedTexts({{974, "The program %s could not be started.%s%d"}});
  bool close = false;
  // The launch fails, yet close is still set; the error box names only the file name of the
  // program's path, and the text's other placeholders come out empty.
  EXPECT_FALSE(ConfirmRestart({boxes, texts}, false, "/nonexistent/korvaneservice", "/srv", nullptr, close));
  EXPECT_TRUE(close);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "The program korvaneservice could not be started.");
  EXPECT_EQ(boxes.shown[1].kind, "error");
}

}  // namespace
}  // namespace korv
