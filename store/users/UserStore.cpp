/*
 * Looks users up in the users file, loads the rights profiles and the database list, and keeps the
 * logged-on user's texts. FindUser goes through OpenPasswordFile, which checks the header and
 * leaves the file at the first record. It then scans whole records, converting older ones and
 * putting the password in clear only in the record it hands back. LoadRights zeroes the
 * 12,000-byte rights buffer and has LoadProfile fill one 1,000-byte slice per section. GetRight
 * reads that buffer, and an empty buffer means every right is granted. Each text slot is wiped
 * before it is replaced or cleared.
 */
#include "store/users/UserStore.h"

#include <cstring>

#include "store/files/FixedText.h"
#include "store/files/FolderJoin.h"
#include "store/files/FolderUtils.h"
#include "store/users/PasswordScramble.h"
#include "store/files/SafeStdioFile.h"
#include "store/users/SecretWipe.h"
#include "store/files/TaggedFile.h"
#include "store/users/UserRecord.h"

namespace korv {
namespace {

// Other programs may keep the file open, even for writing, while it is read here.
constexpr unsigned kReadShared = FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary;

// Opens molvey.pwd with one quick try and reads its 54-byte header: 0 when it carries the suite's
// text (the file then stands at the first record), else the FindUser failure.
int OpenPasswordFile(std::string_view folder, CSafeStdioFile& file, std::uint32_t& logonRequired) {
  const std::string path = PasswordFilePath(folder);
  // A missing file is checked first so that it is told apart from one that exists but will not
  // open.
  if (!FileExists(path)) return kFindUserNoFile;
  if (!file.TryOpen(path, kReadShared)) return kFindUserOpenFailed;
  std::array<std::uint8_t, kPasswordFileHeaderSize> header{};
  if (file.Read(header.data(), header.size()) < header.size()) return kFindUserShortHeader;
  if (ReadFixedText(header, 0, header.size()) != kPasswordFileHeaderText) return kFindUserWrongHeader;
  // logonRequired is set only once the header text matches; on any failure the caller's preset
  // value stays.
  logonRequired = ReadU32(header, kPwdLogonRequiredOffset);
  return kFindUserFound;
}

// The record as the logon dialog compares it: current layout, password in clear.
void PutClearPassword(UserRecord& record) {
  // The clear copy is wiped once it is written into the record, so only the record returned to the
  // caller keeps it.
  std::string clear = UnscramblePassword(UserRecordPassword(record));
  WriteFixedText(record, kUserPasswordOffset, kUserTextSize, clear, Terminator::Optional);
  WipeText(clear);
}

}  // namespace

std::string_view GetPasswordFileName() { return kPasswordFileName; }

std::string PasswordFilePath(std::string_view folder) { return JoinFolder(folder, kPasswordFileName); }

CRightsFilesHold::CRightsFilesHold(std::string_view folder) {
  for (const RightsSection& s : kRightsSections) {
    files_.push_back(std::make_unique<CReadHold>(JoinFolder(folder, s.profileFile)));
  }
}

std::string CRightsFilesHold::HeldPath() const {
  for (const auto& file : files_) {
    if (file->Held()) return file->Path();
  }
  return {};
}

bool PasswordFileRequiresLogon(std::string_view folder) {
  CSafeStdioFile file;
  // The preset does not matter for the result: any failure to open the file or read its header
  // already counts as logon required.
  std::uint32_t logonRequired = 1;
  return OpenPasswordFile(folder, file, logonRequired) != kFindUserFound || logonRequired != 0;
}

CUserStore::CUserStore() = default;

CUserStore::~CUserStore() { Clear(); }

void CUserStore::Clear() {
  WipeText(userName_);
  WipeText(password_);
  WipeText(userText1_);
  WipeText(userText2_);
  WipeText(profileText_);
  WipeText(spareText_);
}

void CUserStore::Set(std::optional<std::string>& slot, const char* text) {
  WipeText(slot);
  if (text) slot.emplace(text);
}

void CUserStore::SetLogonRecord(std::uint8_t userLevel, std::int32_t logonValue, const UserRecord& group) {
  userLevel_ = userLevel;
  logonValue_ = logonValue;
  groupRecord_ = group;
}

std::string_view CUserStore::GetPasswordFileHeader() { return kPasswordFileHeaderText; }

int CUserStore::FindUser(std::string_view folder, std::string_view name, UserRecord& user, UserRecord& group) {
  // The group is zeroed before any early return, so a failed lookup or a name with no group gives
  // all zeros.
  group.fill(0);
  CSafeStdioFile file;
  std::uint32_t logonRequired = 0;
  const int opened = OpenPasswordFile(folder, file, logonRequired);
  // Set on every call, before the early return, so a later successful lookup clears the flag.
  passwordFileHeld_ = opened == kFindUserOpenFailed && HeldByPeer(file.LastCause());
  if (opened != kFindUserFound) return opened;

  int result = kFindUserNotFound;
  UserRecord record;
  // A trailing partial record ends the scan and is ignored.
  while (file.Read(record.data(), record.size()) == record.size()) {
    if (record[kUserTypeOffset] == kUserRecordTypeUser) {
      ConvertOlderUserRecord(record);
      // The scan goes on after a match, so a later record with the same name replaces an earlier
      // one.
      if (UserRecordName(record) != name) continue;
      user = record;
      PutClearPassword(user);
      result = kFindUserFound;
    } else if (record[kUserTypeOffset] == kUserRecordTypeGroup && GroupRecordOwnerName(record) == name) {
      group = record;
    }
  }
  // The buffer last held a scrambled password or another user's record.
  explicit_bzero(record.data(), record.size());
  return result;
}

bool CUserStore::LoadRights(std::string_view folder, std::uint8_t profileTag) {
  // The buffer becomes non-empty even when no profile reads, so from then on GetRight returns 0
  // for every section that was not filled.
  rightsData_.assign(kRightsDataSize, 0);
  bool any = false;
  for (int section = 0; section < kRightsSectionCount; ++section) {
    const RightsSection& s = kRightsSections[section];
    // Section n starts at byte n times 1,000; for example, section 2 covers bytes 2000 to 2999.
    Bytes bytes = Bytes(rightsData_).subspan(section * kRightsBytesPerSection, kRightsBytesPerSection);
    if (LoadProfile(folder, s.profileFile, profileTag, bytes, s.rightsCount)) any = true;
  }
  return any;
}

bool CUserStore::LoadProfile(std::string_view folder, std::string_view profileFile, std::uint8_t profileTag,
                             Bytes section, int rightsCount) {
  // Zeroed first, so a profile that does not read leaves every right in the section refused.
  std::fill(section.begin(), section.end(), 0);
  std::vector<std::uint8_t> record(kRightsRecordSize, 0);
  CTaggedFile tagged;
  int read = tagged.ReadRecord(JoinFolder(folder, profileFile), kRightsRecordTag, profileTag, record.data(), 1,
                               static_cast<std::int32_t>(record.size()), true);
  if (read <= 0) return false;
  // A negative count copies nothing, and the count never exceeds the slice; for example,
  // rightsCount 1200 copies 1,000 bytes.
  std::size_t count = std::min<std::size_t>(rightsCount < 0 ? 0 : rightsCount, section.size());
  count = std::min(count, kRightsBytesPerSection);
  // In the record, the rights bytes follow the profile text.
  std::memcpy(section.data(), record.data() + kRightsProfileTextSize, count);
  WipeText(profileText_);
  // Within LoadRights this is the text of the last section whose profile was read.
  profileText_ = ReadFixedText(record, 0, kRightsProfileTextSize);
  return true;
}

std::uint8_t CUserStore::GetRight(int section, int index) const {
  // The index is checked first, so an index out of range gives 0 even before any rights are
  // loaded.
  if (index < 0 || index >= static_cast<int>(kRightsBytesPerSection)) return 0;
  if (rightsData_.empty() || section < 0 || section >= kRightsSectionCount) return 1;
  return rightsData_[section * kRightsBytesPerSection + index];
}

const std::uint8_t* CUserStore::GetRightsData(int& size) const {
  size = static_cast<int>(rightsData_.size());
  return rightsData_.empty() ? nullptr : rightsData_.data();
}

int CUserStore::LoadDatabaseList(std::string_view folder) {
  // Zeroed even when the read fails, so GetDatabaseList then returns zeros, not null.
  databaseList_.assign(kDatabaseListSize, 0);
  const std::string path = JoinFolder(folder, kDatabaseListFileName);
  // The hold stays open through the read below.
  const CReadHold hold(path);
  if (hold.Held()) return -1;
  CTaggedFile tagged;
  int read = tagged.ReadRecord(path, kDatabaseListTag1, kDatabaseListTag2,
                               databaseList_.data(), 1, static_cast<std::int32_t>(databaseList_.size()), false);
  return read > 0 ? 0 : -1;
}

void CUserStore::ParseCommandLine(const char* const* arguments, int count, const char*& name,
                                  const char*& password) {
  constexpr std::string_view kNameKey = "username=";
  constexpr std::string_view kPasswordKey = "password=";
  // Both slots are wiped first, so an argument that is not given comes back as null rather than an
  // earlier value.
  WipeText(userName_);
  WipeText(password_);
  // Index 0 is skipped (the program itself).
  for (int i = 1; i < count && arguments; ++i) {
    if (!arguments[i]) continue;
    std::string_view arg = arguments[i];
    // The name needs at least one character after the key, so a bare "username=" is ignored.
    if (arg.size() > kNameKey.size() && arg.starts_with(kNameKey)) {
      SetUserName(arguments[i] + kNameKey.size());
    } else if (arg.starts_with(kPasswordKey)) {
      // Unlike the name, an empty password is taken as given (a user may have none).
      SetPassword(arguments[i] + kPasswordKey.size());
    }
  }
  name = GetUserName();
  password = GetPassword();
}

}  // namespace korv
