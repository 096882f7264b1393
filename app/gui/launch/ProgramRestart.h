#pragma once
// Starting this program again after a configuration change that the running instance cannot take
// in place. The new instance is started only after the old one has closed its sessions and
// released every port (it would find them taken otherwise), by the old instance's last step. The
// logged-on user goes with it through its environment, never on its command line.

#include <string>
#include <vector>

#include "platform/launcher/ProgramLauncher.h"

namespace korv {

class CUserStore;

struct ProgramRestart {
  std::string program;                  // the running program's own path
  std::vector<std::string> arguments;   // the path again: the program opens its first argument
  std::string folder;                   // the working folder
  EnvironmentVariables variables;       // the logon, when a user is logged on
};

ProgramRestart PlanRestart(const std::string& ownPath, const std::string& workingFolder, const CUserStore* users);

// Starts the planned instance; false when it could not be started.
bool RunRestart(IProgramLauncher& launcher, const ProgramRestart& restart);

}  // namespace korv
