/*
 * Plans a restart with this program's own path as its only argument and starts it through the
 * launcher, passing the plan's environment variables.
 */
#include "app/gui/launch/ProgramRestart.h"

#include "platform/launcher/LogonHandOff.h"
#include "store/users/UserStore.h"

namespace korv {

ProgramRestart PlanRestart(const std::string& ownPath, const std::string& workingFolder, const CUserStore* users) {
  ProgramRestart restart{ownPath, {ownPath}, workingFolder, {}};
  // With no user store the variables stay empty.
  if (users) restart.variables = LogonHandOffVariables(users->GetUserName(), users->GetPassword());
  return restart;
}

bool RunRestart(IProgramLauncher& launcher, const ProgramRestart& restart) {
  return launcher.StartWithEnvironment(restart.program, restart.arguments, restart.folder, restart.variables);
}

}  // namespace korv
