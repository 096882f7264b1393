// The start-up windows as an operator sees them: the splash, the logon, the About box (without
// and with splash.bmp) and the configuration library's three dialogs.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/gui/config/AdvancedDialog.h"
#include "app/core/AlarmList.h"
#include "app/gui/config/ConfigDialogsLibrary.h"
#include "app/gui/config/ConfigFields.h"
#include "app/gui/config/PortsDialog.h"
#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/dialogs/SplashDialog.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/support/EnglishTexts.h"
#include "app/gui/support/Screenshot.h"
#include "app/support/HeldFile.h"
#include "store/settings/AppSettings.h"
#include "store/support/SettingsTestWorld.h"
#include "store/users/UserFileWriter.h"
#include "store/users/UserStore.h"

namespace korv {
namespace {

using namespace test;

// Builds the start-up dialog for the splash and logon shots. Its two text lines come from the
// English table by number, and the logon path it shows is the same scratch folder it reads from.
// The Splash test passes a null user store, and the logon tests pass a real one.
std::unique_ptr<CSplashDlg> StartupDialog(const CLanguageTable& texts, CUserStore* users, const std::string& folder,
                                          IMessageBoxes& boxes) {
  auto dialog = std::make_unique<CSplashDlg>(SplashLines{UiText(texts, 790), UiText(texts, 788), "V4.84"}, users,
                                             folder, boxes);
  dialog->SetBottomLine(UiText(texts, 89));
  dialog->SetNameLabel(UiText(texts, 92));
  dialog->SetPasswordLabel(UiText(texts, 93));
  dialog->SetPathLabel(UiText(texts, 94));
  dialog->SetLogonPathText(QString::fromStdString(folder));
  return dialog;
}

// Shows the dialog in start-up mode and saves it once it has painted.
void ShootWhileRunning(CSplashDlg& dialog, const std::string& name, bool about = false) {
  // The single shot is parented to the dialog, so the lambda that captures it by reference runs
  // only while the dialog exists. After 300 ms it saves the painted window, then calls done, which
  // ends exec in About mode.
  QTimer::singleShot(300, &dialog, [&dialog, name] {
    EXPECT_FALSE(SaveScreenshot(dialog, name).empty());
    dialog.done(QDialog::Accepted);
  });
  // The About box is run modally with exec. The splash and logon go through the dialog's own
  // ShowStartup.
  if (about) {
    dialog.exec();
  } else {
    dialog.ShowStartup();
  }
}

TEST(StartupScreenshots, Splash) {
  // This check only reports and does not stop the test. The message says how to give it a display.
  EXPECT_TRUE(OnXServer()) << "run under Xvfb (ctest -L screenshot)";
  ScratchFolder dir;
  // The picture goes into the folder that the dialog is given, so the shot includes it.
  WriteSplashPicture(dir.Path());
  CLanguageTable texts = EnglishTexts();
  RecordingBoxes boxes;
  auto dialog = StartupDialog(texts, nullptr, dir.Path(), boxes);
  // The close delay of 5000 ms is far longer than the 300 ms before the shot, so the splash is
  // still up when it is saved.
  dialog->SetCloseDelay(5000);
  ShootWhileRunning(*dialog, "splash");
}

// The service mode's splash: its longer name line reads whole in a smaller font.
TEST(StartupScreenshots, ServiceSplash) {
  ScratchFolder dir;
  WriteSplashPicture(dir.Path());
  CLanguageTable texts = EnglishTexts();
  RecordingBoxes boxes;
  // These lines use other text numbers than StartupDialog. The dialog is built directly, without
  // the logon labels.
  auto dialog = std::make_unique<CSplashDlg>(SplashLines{UiText(texts, 791), UiText(texts, 789), "V4.84"}, nullptr,
                                             dir.Path(), boxes);
  dialog->SetBottomLine(UiText(texts, 89));
  dialog->SetCloseDelay(5000);
  ShootWhileRunning(*dialog, "splash_service");
}

TEST(StartupScreenshots, Logon) {
  ScratchFolder dir;
  WriteSplashPicture(dir.Path());
  // Writes a users file holding one record for anna into the logon folder, so the logon has a
  // known user.
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {*BuildUserRecord({"anna", "s3cret", "", "", 1, 0, 5})}, 1));
  CLanguageTable texts = EnglishTexts();
  RecordingBoxes boxes;
  CUserStore users;
  auto dialog = StartupDialog(texts, &users, dir.Path(), boxes);
  dialog->SetStartLogon({"anna", std::nullopt});
  ShootWhileRunning(*dialog, "logon");
}

// The logon while a sibling holds the users file of the logon path: the dialog says so, and OK waits.
TEST(StartupScreenshots, LogonWaitingForTheUsersFile) {
  ScratchFolder dir;
  WriteSplashPicture(dir.Path());
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {*BuildUserRecord({"anna", "s3cret", "", "", 1, 0, 5})}, 1));
  // The exclusive hold lasts until the test ends, so the dialog cannot read the users file while
  // it is shown.
  HeldFile held(dir / "molvey.pwd", HeldFile::Hold::kExclusive);
  ASSERT_TRUE(held.Ok());
  CLanguageTable texts = EnglishTexts();
  RecordingBoxes boxes;
  CUserStore users;
  auto dialog = StartupDialog(texts, &users, dir.Path(), boxes);
  // With a password given as well, the dialog goes on to read the held file, so the wait note must
  // be visible when the timer fires.
  dialog->SetStartLogon({"anna", "s3cret"});
  // This waits twice as long as the other shots before it checks the note and saves.
  QTimer::singleShot(600, dialog.get(), [&dialog] {
    EXPECT_TRUE(dialog->WaitNote()->isVisible());
    EXPECT_FALSE(SaveScreenshot(*dialog, "logon_waits_for_the_users_file").empty());
    // Rejected, because this logon never completes.
    dialog->done(QDialog::Rejected);
  });
  dialog->ShowStartup();
}

TEST(StartupScreenshots, About) {
  ScratchFolder dir;
  CLanguageTable texts = EnglishTexts();
  RecordingBoxes boxes;
  // No picture is written here, so this is the About box without splash.bmp.
  auto dialog = std::make_unique<CSplashDlg>(SplashLines{UiText(texts, 971), UiText(texts, 970), "V4.84"}, nullptr,
                                             dir.Path(), boxes);
  dialog->SetBottomLine(UiText(texts, 89));
  dialog->SetAboutMode();
  dialog->AddInfoLine("/srv/telemetry");
  dialog->AddInfoLine(" ");
  // The two-argument form pairs a name with a version string on one info line.
  dialog->AddInfoLine("Tarnell.DLL", QStringLiteral("V4.84"));
  ShootWhileRunning(*dialog, "about_remote", true);
}

// The About box of an installation that gives splash.bmp.
TEST(StartupScreenshots, AboutWithThePicture) {
  ScratchFolder dir;
  WriteSplashPicture(dir.Path());
  CLanguageTable texts = EnglishTexts();
  RecordingBoxes boxes;
  auto dialog = std::make_unique<CSplashDlg>(SplashLines{UiText(texts, 790), UiText(texts, 788), "V4.84"}, nullptr,
                                             dir.Path(), boxes);
  dialog->SetBottomLine(UiText(texts, 89));
  dialog->SetAboutMode();
  dialog->AddInfoLine("/srv/telemetry");
  ShootWhileRunning(*dialog, "about_with_picture", true);
}

// Each test gets default settings in its own scratch folder. Two port table entries, an init
// string on port 0, a mail host and a sender address are then filled in, so the dialogs show real
// values.
class ConfigScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.SetDefaultSettings();
    SettingsRecord& r = settings.GetRecord();
    SetPortTableEntry(r, 0, {1, 4, 0});
    SetPortTableEntry(r, 1, {1, 8, 9});
    SetPortInitText(r, 0, "ATS0=1");
    SetSettingText(r, SettingsField::smtpHost, "mail.waterboard.example");
    SetSettingText(r, SettingsField::fromAddress, "alarms@waterboard.example");
  }
  // dir must stay declared before settings, because the initialiser of settings reads dir.Path().
  ScratchFolder dir;
  CAppSettings settings{PinnedSettingsEnvironment(dir.Path())};
};

TEST_F(ConfigScreenshots, PortsAndDataFolder) {
  CPortsDialog dialog(settings, true);
  dialog.resize(760, 520);
  EXPECT_FALSE(SaveScreenshot(dialog, "config_ports").empty());
}

TEST_F(ConfigScreenshots, DataFolder) {
  CDataFolderDialog dialog(settings);
  EXPECT_FALSE(SaveScreenshot(dialog, "config_data_folder").empty());
}

TEST_F(ConfigScreenshots, AdvancedEachPage) {
  CAdvancedDialog dialog(settings);
  // The order of these names follows the tab indices 0 to 3.
  const std::array<const char*, 4> names{"config_advanced_display", "config_advanced_mail", "config_advanced_forwarding",
                                         "config_advanced_general"};
  for (int page = 0; page < 4; ++page) {
    dialog.Tabs()->setCurrentIndex(page);
    EXPECT_FALSE(SaveScreenshot(dialog, names[page]).empty());
  }
}

// The advanced dialog opened while a sibling holds molvey.cfg: the settings in force, a note that
// says so, and OK waiting for the file.
TEST_F(ConfigScreenshots, AdvancedWhileTheSettingsFileIsHeld) {
  // The settings are loaded before the file is held, so the dialog shows the settings in force.
  settings.LoadSettings(1);
  settings.LoadSaveDisplaySettings(1);
  HeldFile held(dir / "molvey.cfg", HeldFile::Hold::kExclusive);
  ASSERT_TRUE(held.Ok());
  bool shot = false;
  // The library runs each dialog through this function instead of a modal loop. It shows the
  // dialog, clicks OK (which must wait because the file is held), saves the shot with the note,
  // then rejects the dialog and returns its result.
  CConfigDialogsLibrary library([&shot](QDialog& dialog) {
    dialog.show();
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    shot = !SaveScreenshot(dialog, "config_advanced_settings_held").empty();
    dialog.reject();
    return dialog.result();
  });
  // The call returns 0 here, and shot proves that the runner got as far as saving.
  EXPECT_EQ(library.DisplayKorvaneAdvanced(settings, ConfigurationBlock{kModeNormal}, nullptr, 0), 0);
  EXPECT_TRUE(shot);
}

// What a user without the right to change the configuration sees.
TEST_F(ConfigScreenshots, ReadOnlyForAViewer) {
  CPortsDialog ports(settings, true);
  // The read-only state is set before the resize and the shot.
  ShowReadOnly(ports);
  ports.resize(760, 560);
  EXPECT_FALSE(SaveScreenshot(ports, "config_ports_read_only").empty());
  CAdvancedDialog advanced(settings);
  ShowReadOnly(advanced);
  // Index 1 is the mail page, as in the names of AdvancedEachPage.
  advanced.Tabs()->setCurrentIndex(1);
  EXPECT_FALSE(SaveScreenshot(advanced, "config_advanced_mail_read_only").empty());
}

}  // namespace
}  // namespace korv
