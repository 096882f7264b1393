#pragma once
// The Configuration and Advanced Configuration commands: the configuration library's dialog for
// the program mode, then either the new settings taken in place or, when the sessions or the
// stores would have to be made again, a restart of the program that the operator confirms.

#include <optional>
#include <string>

#include "app/gui/launch/ProgramRestart.h"

class QWidget;

namespace korv {

class CAppSettings;
class CLanguageTable;
class CUserStore;
class IConfigurationLibrary;
class IMessageBoxes;

enum class ConfigurationOutcome {
  kIgnored,       // the ports are still being opened
  kCancelled,     // the dialog changed nothing
  kReloaded,      // the settings were loaded again in place: the running parts take them
  kRestart,       // the change needs a restart (RestartForChange)
  kSettingsHeld,  // another program holds a settings file: the change is taken at a later second
};

// Shows the dialog; outside remote mode only once the port start-up has ended; then takes the
// change (TakeConfigurationChange).
ConfigurationOutcome RunConfigurationCommand(IConfigurationLibrary& library, CAppSettings& settings,
                                             const CUserStore& users, int mode, bool advanced, bool portStartEnded,
                                             std::string* heldFile = nullptr);

// The settings files the dialog wrote, read while both are held for reading (one quick try each:
// the window's thread never waits): kSettingsHeld, changing nothing and naming the held file,
// while another program holds one. The settings in use are reloaded when no restart is needed,
// and in remote mode, which never restarts.
ConfigurationOutcome TakeConfigurationChange(CAppSettings& settings, int mode, std::string* heldFile = nullptr);

struct RestartPrompt {
  IMessageBoxes& boxes;
  const CLanguageTable& texts;
  QWidget* owner = nullptr;
};

// Asks whether to restart now (OK alone without a choice). Declined: a box says the program
// keeps its settings, and there is nothing to do. Confirmed: the restart to run once the ports
// are released, or a box naming the program when it cannot be run; the program closes either
// way (closeRequested).
std::optional<ProgramRestart> ConfirmRestart(const RestartPrompt& prompt, bool withChoice, const std::string& ownPath,
                                             const std::string& workingFolder, const CUserStore* users,
                                             bool& closeRequested);

}  // namespace korv
