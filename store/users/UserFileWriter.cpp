/*
 * Builds password-file records and writes the three user files in the layout of UserFileLayout.h.
 * The record builders share BuildRecord, which scrambles the password and places the name, the two
 * texts and the password at one layout's offsets. The caller collects the records and passes them,
 * with the logon flag, to WritePasswordFile. Rights profiles and the database list are each
 * written as a single tagged record through WriteTaggedSlice.
 */
#include "store/users/UserFileWriter.h"

#include <algorithm>
#include <array>

#include "store/files/FixedText.h"
#include "store/files/FolderJoin.h"
#include "store/users/PasswordScramble.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/TaggedFile.h"

namespace korv {
namespace {

struct TextPlaces {
  std::size_t name, text1, text2, password;
};

std::optional<UserRecord> BuildRecord(const UserAccount& account, const TextPlaces& at) {
  std::optional<std::string> scrambled = ScramblePassword(account.password);
  // Rejects a password that cannot be scrambled or is longer than 50 characters, and a name of 43
  // or more characters, which would leave no room for the terminator.
  if (!scrambled || account.password.size() > kMaxPasswordLength || account.name.size() >= kUserNameSize) {
    return std::nullopt;
  }
  // The record starts zeroed, so byte 1 stays 0 (the current-layout mark) and unused bytes stay 0.
  UserRecord record{};
  WriteFixedText(record, at.name, kUserNameSize, account.name);
  WriteFixedText(record, at.text1, kUserTextSize, account.text1);
  WriteFixedText(record, at.text2, kUserTextSize, account.text2);
  WriteFixedText(record, at.password, kUserTextSize, *scrambled);
  return record;
}

bool WriteTaggedSlice(const std::string& path, std::uint8_t tag1, std::uint8_t tag2, ConstBytes payload) {
  std::vector<std::uint8_t> copy(payload.begin(), payload.end());
  TaggedItem item;
  item.tag1 = tag1;
  item.tag2 = tag2;
  item.data = copy.data();
  item.elementSize = 1;
  // With elementSize 1, each byte is one element, so count is the payload size; the copy lives
  // until the write returns.
  item.count = static_cast<std::int32_t>(copy.size());
  return WriteTaggedRecords(path, &item, 1);
}

}  // namespace

std::optional<UserRecord> BuildUserRecord(const UserAccount& account) {
  std::optional<UserRecord> record =
      BuildRecord(account, {kUserNameOffset, kUserText1Offset, kUserText2Offset, kUserPasswordOffset});
  if (!record) return record;
  (*record)[kUserTypeOffset] = kUserRecordTypeUser;
  (*record)[kUserLevelOffset] = account.level;
  WriteI32(*record, kUserLogonValueOffset, account.logonValue);
  (*record)[kUserProfileTagOffset] = account.profileTag;
  return record;
}

std::optional<UserRecord> BuildOlderUserRecord(const UserAccount& account) {
  // The older layout stores no level or logon value; its name at byte 1 also serves as the layout
  // mark.
  std::optional<UserRecord> record = BuildRecord(
      account, {kOldUserNameOffset, kOldUserText1Offset, kOldUserText2Offset, kOldUserPasswordOffset});
  // An empty name would leave byte 1 at 0, which reads as the current layout.
  if (!record || account.name.empty()) return std::nullopt;
  (*record)[kUserTypeOffset] = kUserRecordTypeUser;
  (*record)[kOldUserProfileTagOffset] = account.profileTag;
  return record;
}

UserRecord BuildGroupRecord(std::string_view ownerName, std::uint8_t level) {
  UserRecord record{};
  record[kUserTypeOffset] = kUserRecordTypeGroup;
  record[kUserLevelOffset] = level;
  // Everything except type, level and owner name stays zero.
  WriteFixedText(record, kGroupOwnerNameOffset, kUserNameSize, ownerName);
  return record;
}

bool WritePasswordFile(std::string_view folder, const std::vector<UserRecord>& records,
                       std::uint32_t logonRequired) {
  std::array<std::uint8_t, kPasswordFileHeaderSize> header{};
  // The header text is written with its terminator; the rest of the 54 bytes stays zero except the
  // logon flag at offset 50.
  WriteFixedText(header, 0, kPasswordFileHeaderText.size() + 1, kPasswordFileHeaderText);
  WriteU32(header, kPwdLogonRequiredOffset, logonRequired);

  CSafeStdioFile file;
  // Asks for owner-only read and write (0600) on a file this call creates.
  file.SetCreatePermissions(0600);
  if (!file.Open(JoinFolder(folder, kPasswordFileName),
                 FileMode::modeCreate | FileMode::modeReadWrite | FileMode::shareDenyNone | FileMode::typeBinary)) {
    return false;
  }
  bool ok = file.Write(header.data(), header.size());
  // After the first failed write, ok stays false and the remaining records are skipped; the file
  // is still closed.
  for (const UserRecord& r : records) ok = ok && file.Write(r.data(), r.size());
  file.Close();
  return ok;
}

bool WriteRightsProfile(std::string_view folder, int section, std::uint8_t profileTag,
                        std::string_view profileText, ConstBytes rights) {
  // A section outside 0..11 writes nothing and answers false.
  if (section < 0 || section >= kRightsSectionCount) return false;
  std::vector<std::uint8_t> record(kRightsRecordSize, 0);
  WriteFixedText(record, 0, kRightsProfileTextSize, profileText);
  // Rights longer than 1000 bytes are cut, and shorter ones leave the rest of the section zero.
  WriteRaw(record, kRightsProfileTextSize, rights.first(std::min(rights.size(), kRightsBytesPerSection)));
  // The record is tagged 'R' plus the user's profile tag, in the profile file of the chosen
  // section's program.
  return WriteTaggedSlice(JoinFolder(folder, kRightsSections[section].profileFile), kRightsRecordTag, profileTag,
                          record);
}

bool WriteDatabaseList(std::string_view folder, ConstBytes list) {
  std::vector<std::uint8_t> record(kDatabaseListSize, 0);
  // A list shorter than 19296 bytes is zero-filled, and a longer one is cut.
  WriteRaw(record, 0, list.first(std::min(list.size(), kDatabaseListSize)));
  return WriteTaggedSlice(JoinFolder(folder, kDatabaseListFileName), kDatabaseListTag1, kDatabaseListTag2, record);
}

}  // namespace korv
