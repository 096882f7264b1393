#pragma once
// The other programs of the suite, as the Start menu offers them, and how this program starts
// them: found in the working folder (or a sub-folder of it) by name, with or without ".exe" and
// without regard to case; started with an argument list whose first word is the program's own
// path (the suite's programs open their first argument as their document), then the logged-on
// user as "username=" and "password=" when there is one. The arguments are never logged.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class CUserStore;
class IProgramLauncher;

struct SiblingProgramEntry {
  const char* exeName;    // file name without ".exe"
  const char* subFolder;  // below the working folder; empty for most
  std::int16_t menuTextId;  // language text of the menu title; the key of the table
  std::int16_t helpTextId;
  std::int16_t flag;
};

inline constexpr int kSiblingProgramCount = 17;
const std::array<SiblingProgramEntry, kSiblingProgramCount>& SiblingPrograms();

struct LaunchContext {
  IProgramLauncher& launcher;
  std::string workingFolder;
  const CUserStore* users = nullptr;  // null: no logon to pass on
};

// The argument list of a launch: the program's path, then the logon when the store holds both
// a user name and a password.
std::vector<std::string> SiblingArguments(const std::string& programPath, const CUserStore* users);

// 1 when the program was found (withLogon 0) or found and started (withLogon 1), else 0.
int LaunchSiblingProgram(const LaunchContext& context, std::string_view exeName, std::string_view subFolder,
                         int withLogon);
// The last table row with that menu text; 0 when there is none.
int LaunchSiblingById(const LaunchContext& context, int menuTextId, int withLogon);

}  // namespace korv
