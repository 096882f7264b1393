#pragma once
// Writers of the suite's user files, as the sibling configuration tool writes them: molvey.pwd
// with users and groups (passwords scrambled), the rights profile files and molvey.dbs. This
// program never writes them; the world generator and the tests do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/users/UserFileLayout.h"

namespace korv {

struct UserAccount {
  std::string name;  // at most 42 characters
  std::string password;
  std::string text1;
  std::string text2;
  std::uint8_t level = 0;
  std::int32_t logonValue = 0;
  std::uint8_t profileTag = 0;
};

// Nothing when the name or password does not fit or the password cannot be stored.
std::optional<UserRecord> BuildUserRecord(const UserAccount& account);
// The older layout that the configuration tool wrote before (no level or logon value).
std::optional<UserRecord> BuildOlderUserRecord(const UserAccount& account);
UserRecord BuildGroupRecord(std::string_view ownerName, std::uint8_t level);

// Creates or replaces molvey.pwd in the folder (owner-only permissions: it holds passwords).
bool WritePasswordFile(std::string_view folder, const std::vector<UserRecord>& records,
                       std::uint32_t logonRequired);

// Writes (or replaces) the user's record in the rights file of one section.
bool WriteRightsProfile(std::string_view folder, int section, std::uint8_t profileTag,
                        std::string_view profileText, ConstBytes rights);

bool WriteDatabaseList(std::string_view folder, ConstBytes list);

}  // namespace korv
