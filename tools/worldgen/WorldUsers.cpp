// molvey.pwd and the rights files of a world, in the world's folder (the logon path the program
// uses when none is typed). Each user has a profile of its own, tagged with its place in the
// list from 1; every program's rights are granted except the two of this program that the
// description sets.

#include <array>

#include "store/users/UserFileWriter.h"
#include "tools/worldgen/WorldParts.h"

namespace korv::worldgen {

namespace {

std::array<std::uint8_t, kRightsBytesPerSection> SectionRights(int section, const WorldUser& user) {
  std::array<std::uint8_t, kRightsBytesPerSection> rights{};
  for (int i = 0; i < kRightsSections[section].rightsCount; ++i) rights[i] = 1;
  if (section == kThisProgramRightsSection) {
    rights[kRightAcknowledgeAndDelete] = user.acknowledge ? 1 : 0;
    rights[kRightRunProgram] = user.run ? 1 : 0;
  }
  return rights;
}

}  // namespace

std::string WriteUserFiles(const WorldPlace& place, const WorldDescription& world) {
  std::vector<UserRecord> records;
  for (std::size_t i = 0; i < world.users.size(); ++i) {
    const WorldUser& user = world.users[i];
    UserAccount account;
    account.name = user.name;
    account.password = user.password;
    account.profileTag = static_cast<std::uint8_t>(i + 1);
    std::optional<UserRecord> record = BuildUserRecord(account);
    if (!record) return "the user " + user.name + " cannot be stored";
    records.push_back(*record);
  }
  if (!WritePasswordFile(place.folder, records, world.logonRequired ? 1 : 0)) return "cannot write molvey.pwd";
  for (std::size_t i = 0; i < world.users.size(); ++i) {
    for (int section = 0; section < kRightsSectionCount; ++section) {
      auto rights = SectionRights(section, world.users[i]);
      if (!WriteRightsProfile(place.folder, section, static_cast<std::uint8_t>(i + 1), world.users[i].name, rights)) {
        return "cannot write the rights file " + std::string(kRightsSections[section].profileFile);
      }
    }
  }
  return {};
}

}  // namespace korv::worldgen
