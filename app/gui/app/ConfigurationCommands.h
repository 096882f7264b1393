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
  kIgnored,    // the ports are still being opened
  kCancelled,  // the dialog changed nothing
  kReloaded,   // the settings were loaded again in place: the running parts take them
  kRestart,    // the change needs a restart (RestartForChange)
};

// Shows the dialog; outside remote mode only once the port start-up has ended. The settings in
// use are reloaded only when no restart is needed.
ConfigurationOutcome RunConfigurationCommand(IConfigurationLibrary& library, CAppSettings& settings,
                                             const CUserStore& users, int mode, bool advanced, bool portStartEnded);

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
