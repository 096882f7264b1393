/*
 * Keeps the table of the suite's other programs and starts them. A menu text id picks a table row.
 * That row's program is looked up in the working folder, or in its sub-folder below it. With
 * withLogon set, the found program is started with its own path plus the logon as arguments.
 * Without it, finding the program is the whole success and nothing runs.
 */
#include "app/gui/launch/SiblingPrograms.h"

#include "platform/launcher/ProgramLauncher.h"
#include "store/files/FolderJoin.h"
#include "store/users/UserStore.h"

namespace korv {

const std::array<SiblingProgramEntry, kSiblingProgramCount>& SiblingPrograms() {
  // Built once, on the first call. The menu text ids in this table are all different, so the
  // last-match rule of LaunchSiblingById always lands on the only matching row.
  static const std::array<SiblingProgramEntry, kSiblingProgramCount> table{{
      {"sitedb", "", 136, 236, 0},          // site database
      {"dialwell", "", 137, 237, 0},        // call program: reads the request file
      {"ostrel32", "", 141, 241, 0},        // graph viewer
      {"mapview", "", 138, 238, 0},         // map program: reads the exchange file
      {"msgcentre", "", 591, 691, 0},       // stores received SMS messages
      {"download", "", 593, 693, 0},        // logger data download
      {"reports", "", 148, 248, 0},         // report writer
      {"usermgr", "", 781, 881, 0},         // users and rights
      {"korvane", "", 788, 0, 1},           // this program and its two modes
      {"korvaneservice", "", 789, 0, 1},
      {"remotekorvane", "", 970, 0, 1},
      {"setupsite", "", 139, 239, 0},       // logger set-up
      {"exportdata", "", 140, 240, 0},      // data export
      {"importdata", "", 142, 242, 0},      // data import
      {"zonedb", "", 143, 243, 0},          // zone database
      {"backupdata", "tools", 144, 244, 0}, // data folder backup
      {"diagnose", "tools", 145, 245, 0},   // line diagnostics
  }};
  return table;
}

std::vector<std::string> SiblingArguments(const std::string& programPath, const CUserStore* users) {
  std::vector<std::string> arguments{programPath};
  const char* name = users ? users->GetUserName() : nullptr;
  const char* password = users ? users->GetPassword() : nullptr;
  // A logon is added only when both name and password are present. A name without a password adds
  // nothing, and the list stays just the path.
  if (name && password) {
    arguments.push_back(std::string("username=") + name);
    arguments.push_back(std::string("password=") + password);
  }
  return arguments;
}

int LaunchSiblingProgram(const LaunchContext& context, std::string_view exeName, std::string_view subFolder,
                         int withLogon) {
  std::string folder = context.workingFolder;
  // A sub-folder such as "tools" is joined below the working folder. That same joined folder is
  // the one searched and the one handed to the launcher.
  if (!subFolder.empty()) folder = JoinFolder(folder, std::string(subFolder));
  const std::optional<std::string> found = FindSiblingProgram(folder, exeName);
  if (!found) return 0;
  // withLogon 0 only checks that the program exists, and 1 is returned without starting anything.
  if (!withLogon) return 1;
  return context.launcher.Start(*found, SiblingArguments(*found, context.users), folder) ? 1 : 0;
}

int LaunchSiblingById(const LaunchContext& context, int menuTextId, int withLogon) {
  const SiblingProgramEntry* chosen = nullptr;
  for (const SiblingProgramEntry& entry : SiblingPrograms()) {
    // There is no break, so a later row with the same id would replace an earlier one.
    if (entry.menuTextId == menuTextId) chosen = &entry;
  }
  if (!chosen) return 0;
  return LaunchSiblingProgram(context, chosen->exeName, chosen->subFolder, withLogon);
}

}  // namespace korv
