#pragma once
// A restart hands the logged-on user to the new instance of the program without putting the
// password on its command line, where every user of the machine could read it: the name and
// password travel in two variables of the new process's environment (readable by the same user
// only), which the new instance reads and wipes at its very start.

#include <optional>
#include <string>

#include "platform/launcher/ProgramLauncher.h"

namespace korv {

inline constexpr const char* kHandedUserVariable = "KORVANE_LOGON_USER";
inline constexpr const char* kHandedPasswordVariable = "KORVANE_LOGON_PASSWORD";

struct HandedLogon {
  std::string name;
  std::string password;
};

// The variables for a logon; none when either text is missing.
EnvironmentVariables LogonHandOffVariables(const char* name, const char* password);

// Reads the handed logon, overwrites both values in the environment's memory and removes the
// variables; none when no logon was handed over.
std::optional<HandedLogon> TakeHandedLogon();

}  // namespace korv
