/*
 * Builds the dialogs the start shows after the main window. ModeDialog is the shared base: it
 * takes the mode's name and title text numbers from SplashTextsOf, adds the version line and the
 * bottom line, and hands the dialog the user store, the folder and the message boxes.
 * BuildStartupSplash then adds the logon labels, path and failure texts, while BuildAboutBox
 * switches the same dialog to about mode and appends info lines. TellOfDamagedSettingsAtStart
 * stands apart and acts only on a damaged settings file.
 */
#include "app/gui/app/StartupSteps.h"

#include "app/core/AlarmList.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/grid/ViewPrompts.h"
#include "platform/config/ConfigurationLibrary.h"
#include "store/files/SafeStdioFile.h"
#include "store/settings/AppSettings.h"
#include "store/tables/VersionText.h"
#include "store/text/LanguageTable.h"
#include "store/users/UserStore.h"

namespace korv {

namespace {

constexpr int kBottomLineText = 89;
constexpr int kFirstUserFileText = 535;  // the wrong password, then the results 255 down to 251

std::unique_ptr<CSplashDlg> ModeDialog(const StartupContext& context, const std::string& folder, CUserStore* users) {
  // The name text goes on the first line and the title on the second, the reverse of the field
  // order of SplashModeTexts.
  const SplashModeTexts mode = SplashTextsOf(context.mode);
  auto dialog = std::make_unique<CSplashDlg>(
      SplashLines{UiText(context.texts, mode.name), UiText(context.texts, mode.title), GetVersionText()}, users, folder,
      context.boxes);
  dialog->SetBottomLine(UiText(context.texts, kBottomLineText));
  return dialog;
}

}  // namespace

// Any mode other than service or remote, the StartupContext default of 0 included, gets the last
// pair.
SplashModeTexts SplashTextsOf(int mode) {
  if (mode == kModeService) return {789, 791};
  if (mode == kModeRemote) return {970, 971};
  return {788, 790};
}

std::unique_ptr<CSplashDlg> BuildStartupSplash(const StartupContext& context, const std::string& folder) {
  std::unique_ptr<CSplashDlg> dialog = ModeDialog(context, folder, &context.users);
  dialog->SetNameLabel(UiText(context.texts, 92));
  dialog->SetPasswordLabel(UiText(context.texts, 93));
  dialog->SetPathLabel(UiText(context.texts, 94));
  dialog->SetLogonPathText(FromStored(SettingText(context.settings.GetRecord(), SettingsField::userDataPath)));
  dialog->SetWrongPasswordText(UiText(context.texts, kFirstUserFileText));
  // Text numbers and result codes run in opposite directions: i = 1 gives result 255 the text 536,
  // and i = 5 gives result 251 the text 540.
  for (int i = 1; i <= 5; ++i) dialog->SetUserFileText(256 - i, UiText(context.texts, kFirstUserFileText + i));
  // Any non-zero byte asks for the short delay; otherwise the dialog keeps the delay it was made
  // with.
  if (SettingU8(context.settings.GetRecord(), SettingsField::shortSplash) != 0) {
    dialog->SetCloseDelay(CSplashDlg::kShortCloseDelayMs);
  }
  return dialog;
}

std::unique_ptr<CSplashDlg> BuildAboutBox(const StartupContext& context, const std::string& folder) {
  std::unique_ptr<CSplashDlg> dialog = ModeDialog(context, folder, &context.users);
  dialog->SetAboutMode();
  dialog->AddInfoLine(FromStored(context.settings.WorkingFolder()));
  dialog->AddInfoLine(QStringLiteral(" "));
  // The line pairs a fixed label with the version text of whichever configuration library the
  // context holds.
  dialog->AddInfoLine(QStringLiteral("Tarnell.DLL"), FromStored(context.library.GetVersion()));
  return dialog;
}

void TellOfDamagedSettingsAtStart(const StartupContext& context) {
  // Only a damaged file is reported; a missing or valid one returns here with nothing logged or
  // shown.
  if (context.settings.CheckSettingsFile() != SettingsFileCheck::kDamaged) return;
  const std::string path = context.settings.SettingsFilePath();
  // The log line is written before the box opens, so it is already kept while the box waits for
  // OK.
  AppendFileErrorLine(FileErrorStamp() + path +
                      ": the settings file is damaged; the settings still readable in it are in force, the others "
                      "have their defaults; nothing is written into it until the configuration is saved, which "
                      "keeps it beside the new file as molvey.cfg.damaged\r\n");
  context.boxes.Show(nullptr,
                     QStringLiteral("The settings file %1 is damaged.\n\nThe settings that could still be read from it "
                                    "are in force; the others are at their defaults. Check them under "
                                    "Configuration and Advanced Configuration.\n\nNothing is written into the file "
                                    "until the configuration is saved with OK: the damaged file is then kept beside "
                                    "it as molvey.cfg.damaged and a whole new settings file is written.")
                         .arg(QString::fromStdString(path)),
                     QString(), BoxIcon::kWarning, BoxButtons::kOk);
}

}  // namespace korv
