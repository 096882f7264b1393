#pragma once
// The logged-on user of this program and the user files of the suite that name them: the user
// list molvey.pwd, the rights profile files (twelve sections, one per program of the suite) and
// the database list molvey.dbs. One store exists for the whole run. Until rights are loaded
// every right is granted (a suite installed without logon); once loaded, only what the user's
// profile grants.
//
// Folders may be empty (the current folder) and may use '\' as stored by the suite.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/files/ReadHold.h"
#include "store/users/UserFileLayout.h"

namespace korv {

// FindUser results.
constexpr int kFindUserFound = 0;
constexpr int kFindUserNoFile = 251;
constexpr int kFindUserWrongHeader = 252;
constexpr int kFindUserShortHeader = 253;
constexpr int kFindUserOpenFailed = 254;
constexpr int kFindUserNotFound = 255;

std::string_view GetPasswordFileName();

// Whether users must log on: false only when molvey.pwd in the folder can be read, carries the
// suite's header text and its logonRequired value is 0.
bool PasswordFileRequiresLogon(std::string_view folder);

// The user files are opened with one quick try (the window's thread never waits for another
// program): a logon or a rights load that finds one held says so, and the caller tries again
// later. The path of the users file of a folder:
std::string PasswordFilePath(std::string_view folder);

// The rights files of a folder, each held for reading with one quick try: while the hold lives,
// LoadRights reads them at once. HeldPath names one that another program holds (empty: none).
class CRightsFilesHold {
 public:
  explicit CRightsFilesHold(std::string_view folder);
  std::string HeldPath() const;

 private:
  std::vector<std::unique_ptr<CReadHold>> files_;
};

class CUserStore {
 public:
  CUserStore();
  ~CUserStore();
  CUserStore(const CUserStore&) = delete;
  CUserStore& operator=(const CUserStore&) = delete;

  // Drops the six texts (the password is wiped first).
  void Clear();

  // Null when absent.
  const char* GetUserName() const { return Get(userName_); }
  const char* GetPassword() const { return Get(password_); }
  const char* GetUserText1() const { return Get(userText1_); }
  const char* GetUserText2() const { return Get(userText2_); }
  const char* GetProfileText() const { return Get(profileText_); }

  // Null clears the text.
  void SetUserName(const char* text) { Set(userName_, text); }
  void SetPassword(const char* text) { Set(password_, text); }
  void SetUserText1(const char* text) { Set(userText1_, text); }
  void SetUserText2(const char* text) { Set(userText2_, text); }

  void SetLogonActive(std::uint8_t value) { logonActive_ = value; }
  std::uint8_t GetLogonActive() const { return logonActive_; }
  void SetLogonRecord(std::uint8_t userLevel, std::int32_t logonValue, const UserRecord& group);
  std::uint8_t GetUserLevel() const { return userLevel_; }
  std::int32_t GetLogonValue() const { return logonValue_; }
  const UserRecord& GetGroupRecord() const { return groupRecord_; }

  static std::string_view GetPasswordFileHeader();

  // Looks the name up (exact, byte for byte); the last matching record wins. The user record
  // comes back in the current layout with its password in clear at offset 153; the group record
  // is the last group record of that name, or all zero. Results: kFindUser*; a users file another
  // program holds gives kFindUserOpenFailed with PasswordFileHeld set.
  int FindUser(std::string_view folder, std::string_view name, UserRecord& user, UserRecord& group);
  bool PasswordFileHeld() const { return passwordFileHeld_; }

  // Reads all twelve sections; true when at least one profile was read. A file another program
  // holds reads as a missing one: the caller holds them first (CRightsFilesHold).
  bool LoadRights(std::string_view folder, std::uint8_t profileTag);
  // One section (1,000 bytes): the first rightsCount rights of the user's record, the rest 0.
  bool LoadProfile(std::string_view folder, std::string_view profileFile, std::uint8_t profileTag,
                   Bytes section, int rightsCount);

  // 1 until rights are loaded and for a section outside 0..11; an index outside 0..999 is
  // refused (0) in every case.
  std::uint8_t GetRight(int section, int index) const;
  // The 12,000 rights bytes, or null and 0 before rights are loaded.
  const std::uint8_t* GetRightsData(int& size) const;

  // 0 read, -1 not read (also while another program holds the file). The list's content belongs to
  // the configuration library.
  int LoadDatabaseList(std::string_view folder);
  const std::uint8_t* GetDatabaseList() const { return databaseList_.empty() ? nullptr : databaseList_.data(); }

  // Takes "username=" and "password=" from the arguments after the first; the later of two
  // wins. An empty name sets nothing, an empty password sets an empty one. The outs point into
  // the store (null when absent).
  // The caller then blanks the password in its argument memory (ScrubPasswordArguments).
  void ParseCommandLine(const char* const* arguments, int count, const char*& name, const char*& password);

 private:
  static const char* Get(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }
  static void Set(std::optional<std::string>& slot, const char* text);

  std::optional<std::string> userName_;
  std::optional<std::string> password_;
  std::optional<std::string> userText1_;
  std::optional<std::string> userText2_;
  std::optional<std::string> profileText_;
  std::optional<std::string> spareText_;
  std::uint8_t logonActive_ = 1;
  std::uint8_t userLevel_ = 0;
  std::int32_t logonValue_ = 0;
  UserRecord groupRecord_{};
  std::vector<std::uint8_t> databaseList_;  // empty until loaded
  std::vector<std::uint8_t> rightsData_;    // empty until loaded
  bool passwordFileHeld_ = false;           // at the last FindUser
};

}  // namespace korv
