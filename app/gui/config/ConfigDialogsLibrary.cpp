#include "app/gui/config/ConfigDialogsLibrary.h"

#include <QMessageBox>

#include "app/gui/config/AdvancedDialog.h"
#include "app/gui/config/ConfigFields.h"
#include "app/gui/config/PortsDialog.h"
#include "store/settings/AppSettings.h"
#include "store/tables/VersionText.h"

namespace korv {

namespace {

// A settings object of the library's own over the same files as the program's. A file another
// program holds is never waited for: the dialog opens at once with the settings in force and
// says so (heldFile names the file).
std::unique_ptr<CAppSettings> LoadedCopy(const CAppSettings& settings, std::string& heldFile) {
  auto copy = std::make_unique<CAppSettings>(settings.Environment());
  const CSettingsFilesHold hold(settings);
  heldFile = hold.HeldPath();
  copy->SetDefaultSettings();
  copy->ResetDisplaySettings();
  if (!heldFile.empty()) {
    copy->GetRecord() = settings.GetRecord();
    copy->GetDisplaySettings() = settings.GetDisplaySettings();
  }
  return copy;
}

// The dialog of a copy made while a settings file was held says that it shows the settings in
// force; its OK waits until no other program has either file open (the save takes the file's
// exclusive lock, which would wait for a reader as much as for a writer).
void SaveWhenFree(QDialog& dialog, const CAppSettings& edit, const std::string& heldAtOpen) {
  if (!heldAtOpen.empty()) {
    ShowDialogNote(dialog, "settingsInForceNote",
                   QStringLiteral("Another program is using %1: this dialog shows the settings in force. OK saves "
                                  "them once the file can be written.")
                       .arg(QString::fromStdString(heldAtOpen)));
  }
  AcceptOnceFilesFree(dialog, [&edit] { return SettingsFileInUse(edit); });
}

}  // namespace

CConfigDialogsLibrary::CConfigDialogsLibrary(DialogRunner run, QWidget* parent)
    : run_(run ? std::move(run) : DialogRunner([](QDialog& dialog) { return dialog.exec(); })), parent_(parent) {}

// The logon's data path is already in the settings file; the dialogs have nothing to prepare.
void CConfigDialogsLibrary::InitialiseUserDatabasePath(CUserStore&, CAppSettings&) {}

// A user who may not change the configuration sees the dialog read-only, closes it, and nothing
// is written.
bool CConfigDialogsLibrary::Accepted(QDialog& dialog, const std::uint8_t* rights) {
  if (!RightsAllowConfiguration(rights)) {
    ShowReadOnly(dialog);
    run_(dialog);
    return false;
  }
  return run_(dialog) == QDialog::Accepted;
}

int CConfigDialogsLibrary::DisplayDatabasePath(CAppSettings& settings, const ConfigurationBlock&,
                                               const std::uint8_t* rights, int) {
  std::string held;
  std::unique_ptr<CAppSettings> edit = LoadedCopy(settings, held);
  CDataFolderDialog dialog(*edit, parent_);
  SaveWhenFree(dialog, *edit, held);
  if (!Accepted(dialog, rights)) return 0;
  dialog.Store(edit->GetRecord());
  return Saved(*edit);
}

int CConfigDialogsLibrary::DisplayKorvaneSimple(CAppSettings& settings, const ConfigurationBlock&,
                                                const std::uint8_t* rights, int) {
  return ShowPorts(settings, true, rights);
}

int CConfigDialogsLibrary::DisplayRemoteKorvaneSimple(CAppSettings& settings, const ConfigurationBlock&,
                                                      const std::uint8_t* rights, int) {
  return ShowPorts(settings, false, rights);  // a remote instance opens no port
}

int CConfigDialogsLibrary::DisplayKorvaneAdvanced(CAppSettings& settings, const ConfigurationBlock&,
                                                  const std::uint8_t* rights, int) {
  return ShowAdvanced(settings, rights);
}

int CConfigDialogsLibrary::DisplayRemoteKorvaneAdvanced(CAppSettings& settings, const ConfigurationBlock&,
                                                        const std::uint8_t* rights, int) {
  return ShowAdvanced(settings, rights);
}

std::string CConfigDialogsLibrary::GetVersion() { return GetVersionText(); }

int CConfigDialogsLibrary::ShowPorts(const CAppSettings& settings, bool withPorts, const std::uint8_t* rights) {
  std::string held;
  std::unique_ptr<CAppSettings> edit = LoadedCopy(settings, held);
  CPortsDialog dialog(*edit, withPorts, parent_);
  SaveWhenFree(dialog, *edit, held);
  if (!Accepted(dialog, rights)) return 0;
  dialog.Store(edit->GetRecord());
  return Saved(*edit);
}

int CConfigDialogsLibrary::ShowAdvanced(const CAppSettings& settings, const std::uint8_t* rights) {
  std::string held;
  std::unique_ptr<CAppSettings> edit = LoadedCopy(settings, held);
  CAdvancedDialog dialog(*edit, parent_);
  SaveWhenFree(dialog, *edit, held);
  if (!Accepted(dialog, rights)) return 0;
  dialog.Store(edit->GetRecord(), edit->GetDisplaySettings());
  if (Saved(*edit) == 0) return 0;
  edit->LoadSaveDisplaySettings(1);
  return 1;
}

// The settings file written, or the operator told that it was not (no room on the disk, no
// permission): the answer is then 0, as if cancelled, and the program reloads nothing. OK came
// only once neither file was held.
int CConfigDialogsLibrary::Saved(CAppSettings& edit) {
  if (edit.SaveSettings()) return 1;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Korvane"),
                  QStringLiteral("The settings could not be written to %1: the configuration stays as it was.")
                      .arg(QString::fromStdString(edit.SettingsFilePath())),
                  QMessageBox::Ok, parent_);
  run_(box);
  return 0;
}

}  // namespace korv
