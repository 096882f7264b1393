// A damaged settings file on the operator's road, through the start's notice, the configuration
// commands with the program's own configuration dialogs, and the next start: the settings still
// readable are in force and shown in the dialogs, a save without a change keeps them (and asks no
// restart), the damaged file is kept beside the new one, and the next start reads back every
// setting the dialogs showed, with the change made, from one whole file.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <filesystem>
#include <fstream>

#include "app/core/AlarmList.h"
#include "app/gui/app/ConfigurationCommands.h"
#include "app/gui/app/StartupSteps.h"
#include "app/gui/config/ConfigDialogsLibrary.h"
#include "app/gui/config/PortsDialog.h"
#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/support/EnglishTexts.h"
#include "store/files/SafeStdioFile.h"
#include "store/settings/AppSettings.h"
#include "store/support/SettingsTestWorld.h"
#include "store/users/UserStore.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

class DamagedSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFiles_ = DefaultFileEnvironment();
    DefaultFileEnvironment().errorLogPath = logs / "FileErrors.txt";
    CAppSettings writer(Env());
    writer.SetDefaultSettings();
    SetPortTableEntry(writer.GetRecord(), 0, {1, 8, 1});  // COM1, behind the damage
    SetSettingText(writer.GetRecord(), SettingsField::smtpHost, "mail.example.org");
    ASSERT_TRUE(writer.SaveSettings());
    damaged = DamageSettingsFile(dir.Path());
  }
  void TearDown() override { DefaultFileEnvironment() = savedFiles_; }

  SettingsEnvironment Env() const { return PinnedSettingsEnvironment(dir.Path()); }
  StartupContext Context(CAppSettings& s) { return {texts, s, users, library, boxes, kModeNormal}; }
  ConfigurationOutcome Configure(CAppSettings& s, bool advanced) {
    return RunConfigurationCommand(library, s, users, kModeNormal, advanced, true);
  }
  std::string Log() const {
    std::ifstream in(logs / "FileErrors.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ScratchFolder dir;
  ScratchFolder logs;
  std::string damaged;
  CUserStore users;
  RecordingBoxes boxes;
  CLanguageTable texts = NumberedTexts();
  std::function<void(CPortsDialog&)> ports = [](CPortsDialog&) {};  // what the operator does there
  std::vector<bool> com1Shown;                                        // COM1 in use, as each dialog showed it
  CConfigDialogsLibrary library{[this](QDialog& shown) {
    if (auto* dialog = dynamic_cast<CPortsDialog*>(&shown)) {
      com1Shown.push_back(dialog->InUse(0)->isChecked());
      ports(*dialog);
    }
    return int(QDialog::Accepted);
  }};
  FileEnvironment savedFiles_;
};

TEST_F(DamagedSettings, EveryReadableSettingOutlivesTheSavesAndTheNextStart) {
  CAppSettings running(Env());
  running.SetDefaultSettings();
  TellOfDamagedSettingsAtStart(Context(running));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(boxes.shown[0].text.contains("could still be read from it are in force")) << boxes.shown[0].text.toStdString();
  EXPECT_NE(Log().find("molvey.cfg: the settings file is damaged; the settings still readable in it are in force"),
            std::string::npos);
  EXPECT_EQ(GetPortTableEntry(running.GetRecord(), 0).inUse, 1) << "COM1 is in force: the start opens it";
  const SettingsRecord inForce = running.GetRecord();

  // Advanced configuration, OK without a change, twice: nothing to restart for, one whole file.
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save);
    EXPECT_EQ(Configure(running, true), ConfigurationOutcome::kReloaded);
    EXPECT_EQ(running.GetRecord(), inForce);
    EXPECT_EQ(fs::file_size(dir / "molvey.cfg"), kWholeSettingsFileSize);
    EXPECT_EQ(running.CheckSettingsFile(), SettingsFileCheck::kValid);
  }
  EXPECT_TRUE(dir.Read("molvey.cfg.damaged") == damaged);
  EXPECT_FALSE(fs::exists(dir / "molvey.cfg.damaged.2"));
  EXPECT_NE(Log().find("it was kept as " + (dir / "molvey.cfg.damaged")), std::string::npos) << Log();

  // The ports dialog shows COM1 in use; the operator also puts COM3 in use: a restart follows.
  ports = [](CPortsDialog& dialog) { dialog.InUse(2)->setChecked(true); };
  EXPECT_EQ(Configure(running, false), ConfigurationOutcome::kRestart);
  EXPECT_EQ(com1Shown, std::vector<bool>{true});
  EXPECT_EQ(fs::file_size(dir / "molvey.cfg"), kWholeSettingsFileSize);

  // The next start: no notice, and every setting the dialogs showed, with the change.
  CAppSettings next(Env());
  EXPECT_TRUE(next.SetDefaultSettings());
  TellOfDamagedSettingsAtStart(Context(next));
  EXPECT_EQ(boxes.shown.size(), 1u) << "no notice of a damaged file";
  SettingsRecord expected = inForce;
  SetPortTableEntry(expected, 2, {1, GetPortTableEntry(next.GetRecord(), 2).baudCode,
                                  GetPortTableEntry(next.GetRecord(), 2).deviceType});
  EXPECT_EQ(next.GetRecord(), expected);
  EXPECT_EQ(SettingText(next.GetRecord(), SettingsField::smtpHost), "mail.example.org");
}

}  // namespace
}  // namespace korv
