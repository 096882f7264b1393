/*
 * Runs the configuration dialog and decides what its change requires. RunConfigurationCommand
 * gates and shows the dialog. TakeConfigurationChange then reads the written files only while no
 * other program holds them, and compares freshly read settings with those in use to choose between
 * a reload and a restart. ConfirmRestart asks the operator and plans the restart.
 */
#include "app/gui/app/ConfigurationCommands.h"

#include <filesystem>

#include "app/core/AlarmList.h"
#include "app/core/ConfigurationChange.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/grid/ViewPrompts.h"
#include "platform/config/ConfigurationLibrary.h"
#include "platform/launcher/OwnProgramPath.h"
#include "store/settings/AppSettings.h"
#include "store/text/LanguageTable.h"
#include "store/text/SafeFormat.h"
#include "store/users/UserStore.h"

namespace korv {

ConfigurationOutcome RunConfigurationCommand(IConfigurationLibrary& library, CAppSettings& settings,
                                             const CUserStore& users, int mode, bool advanced, bool portStartEnded,
                                             std::string* heldFile) {
  // Remote mode may configure at any time; other modes wait for the port start-up.
  if (mode != kModeRemote && !portStartEnded) return ConfigurationOutcome::kIgnored;
  int size = 0;
  const ConfigurationBlock block{mode};
  // A zero return from the dialog is read as nothing changed.
  if (DisplayConfiguration(library, advanced, settings, block, users.GetRightsData(size)) == 0) {
    return ConfigurationOutcome::kCancelled;
  }
  return TakeConfigurationChange(settings, mode, heldFile);
}

ConfigurationOutcome TakeConfigurationChange(CAppSettings& settings, int mode, std::string* heldFile) {
  const CSettingsFilesHold hold(settings);
  // An empty path is written back when nothing is held, so the caller's string is reset too.
  if (heldFile) *heldFile = hold.HeldPath();
  if (!hold.HeldPath().empty()) return ConfigurationOutcome::kSettingsHeld;
  bool restart = false;
  {
    // fresh reads the files anew without touching settings, so the comparison is between the
    // written change and what runs now; it is dropped at the end of the block.
    CAppSettings fresh(settings.Environment());
    fresh.SetDefaultSettings();
    restart = ConfigurationNeedsRestart(fresh.GetRecord(), settings.GetRecord(), mode);
  }
  // In remote mode a restart outcome still reloads in place, since RestartForChange only takes the
  // settings there.
  if (!restart || mode == kModeRemote) {
    settings.SetDefaultSettings();
    settings.ResetDisplaySettings();
  }
  return restart ? ConfigurationOutcome::kRestart : ConfigurationOutcome::kReloaded;
}

std::optional<ProgramRestart> ConfirmRestart(const RestartPrompt& prompt, bool withChoice, const std::string& ownPath,
                                             const std::string& workingFolder, const CUserStore* users,
                                             bool& closeRequested) {
  const QString caption = UiText(prompt.texts, 973);
  const int answer = prompt.boxes.Show(prompt.owner, UiText(prompt.texts, 972), caption, BoxIcon::kWarning,
                                       withChoice ? BoxButtons::kOkCancel : BoxButtons::kOk);
  // Anything but OK counts as a decline.
  if (answer != kBoxOk) {
    prompt.boxes.Show(prompt.owner, UiText(prompt.texts, 975), caption, BoxIcon::kWarning, BoxButtons::kOk);
    return std::nullopt;
  }
  // Set before the runnable check, so the program closes even when the restart cannot be run.
  closeRequested = true;
  if (!IsRunnableProgram(ownPath)) {
    const std::string name = std::filesystem::path(ownPath).filename().string();
    prompt.boxes.Show(prompt.owner, FromStored(SafeFormat(prompt.texts.GetText(974), {name})), caption, BoxIcon::kError,
                      BoxButtons::kOk);
    return std::nullopt;
  }
  return PlanRestart(ownPath, workingFolder, users);
}

}  // namespace korv
