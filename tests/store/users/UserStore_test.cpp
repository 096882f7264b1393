/*
 * Tests the user store against small password, rights-profile and database-list files written into
 * a scratch folder. Helpers build accounts, turn them into records with BuildUserRecord and write
 * them with WritePasswordFile. Find then calls CUserStore::FindUser on a fresh store, with both
 * output records prefilled so a test can tell which ones FindUser wrote. The tests pin the stored
 * password scramble, each FindUser result code, which record is picked and how older records are
 * converted, the defaults and limits of rights lookups, the copies kept by the text setters, and
 * command-line parsing with password blanking.
 */
#include "store/users/UserStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "store/files/FixedText.h"
#include "store/users/LogonArguments.h"
#include "store/users/PasswordScramble.h"
#include "store/files/SafeStdioFile.h"
#include "store/users/UserFileWriter.h"
#include "store/users/UserRecord.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;

// Builds an account whose fields can all be checked after a round trip. The texts are derived from
// the name, so records for different users differ. The level is fixed at 7, and the logon value is
// negative so that ReadI32 must give back its sign. The tag defaults to 3, the tag the Rights
// tests load.
UserAccount Account(std::string name, std::string password, std::uint8_t tag = 3) {
  UserAccount a;
  a.name = std::move(name);
  a.password = std::move(password);
  a.text1 = "first " + a.name;
  a.text2 = "second " + a.name;
  a.level = 7;
  a.logonValue = -12345;
  a.profileTag = tag;
  return a;
}

std::string Header(std::string_view text) {
  // Pads the text with zeros to the full header size. A test can then write a full-length header
  // whose text differs, or cut it with substr to make the file shorter than the header.
  std::string h(kPasswordFileHeaderSize, '\0');
  h.replace(0, text.size(), text);
  return h;
}

// Copies a record's raw bytes so they can be appended to a file's contents.
std::string RecordBytes(const UserRecord& r) { return std::string(r.begin(), r.end()); }

// Holds FindUser's result code together with the user and group records it fills.
struct Found {
  int code;
  UserRecord user{};
  UserRecord group{};
};

Found Find(const ScratchFolder& dir, std::string_view name) {
  CUserStore store;
  Found f{0};
  // The 0xEE fill means a group record that comes back all zero was cleared by FindUser, not left
  // as it was.
  f.user.fill(0xEE);
  f.group.fill(0xEE);
  f.code = store.FindUser(dir.Path(), name, f.user, f.group);
  return f;
}

// ---- password scramble ----

TEST(PasswordScramble, StoredFormIsPinnedByteForByte) {
  // Clear "abcd": placement order d, a, c, b; stored byte i = clear - i + 83.
  std::optional<std::string> stored = ScramblePassword("abcd");
  ASSERT_TRUE(stored);
  // 'd' is placed first and gets no offset, 'a' second with 1 taken off, and 'b' last with 3 taken
  // off.
  EXPECT_EQ(*stored, std::string({char('d' + 83), char('a' + 83 - 1), char('c' + 83 - 2), char('b' + 83 - 3)}));
  EXPECT_EQ(UnscramblePassword(*stored), "abcd");
}

TEST(PasswordScramble, RoundTripsAndRefusesWhatCannotBeStored) {
  // '~' and ' ' are the top and bottom of the printable range. Runs of 50 of each show that every
  // position round-trips without producing a zero byte.
  for (const std::string& clear : std::vector<std::string>{"", "x", "Secret-Pa55 word", std::string(50, '~'), std::string(50, ' ')}) {
    std::optional<std::string> stored = ScramblePassword(clear);
    ASSERT_TRUE(stored) << clear;
    EXPECT_EQ(stored->find('\0'), std::string::npos);
    EXPECT_EQ(UnscramblePassword(*stored), clear);
  }
  // A zero byte in the clear text is refused outright.
  EXPECT_FALSE(ScramblePassword(std::string("a\0b", 3)));
  // char(173) at position 0 gives 173 + 83 = 256, which wraps to 0 in a byte.
  EXPECT_FALSE(ScramblePassword(std::string(1, char(256 - 83))));  // would store a zero byte
}

// ---- FindUser results, each from its own small file ----

TEST(FindUser, MissingFileOrFolderIs251) {
  ScratchFolder dir;
  // An empty scratch folder has no password file; a folder that does not exist gives the same
  // code.
  EXPECT_EQ(Find(dir, "anne").code, kFindUserNoFile);
  CUserStore store;
  UserRecord u, g;
  EXPECT_EQ(store.FindUser(dir / "no such folder", "anne", u, g), kFindUserNoFile);
}

TEST(FindUser, OtherTextBeforeTheFirstZeroIs252) {
  ScratchFolder dir;
  // Text after the expected header text, or the same text in other letter case, both count as a
  // wrong header.
  dir.Write("molvey.pwd", Header("Tobrin For Windows 95"));
  EXPECT_EQ(Find(dir, "anne").code, kFindUserWrongHeader);
  dir.Write("molvey.pwd", Header("tobrin for windows"));
  EXPECT_EQ(Find(dir, "anne").code, kFindUserWrongHeader);
}

TEST(FindUser, FileShorterThanTheHeaderIs253) {
  ScratchFolder dir;
  // Fifty bytes of a correct header are still shorter than kPasswordFileHeaderSize, so the
  // short-header code wins over the text check.
  dir.Write("molvey.pwd", Header("Tobrin For Windows").substr(0, 50));
  EXPECT_EQ(Find(dir, "anne").code, kFindUserShortHeader);
}

// A users file another program holds is tried once, never waited for: 254, and the store says
// that the file was held (the logon tries again later); once free, the same store finds the user.
TEST(FindUser, FileHeldExclusivelyByAPeerIs254AtOnceAndSaidToBeHeld) {
  ScratchFolder dir;
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {*BuildUserRecord(Account("anne", "pw"))}, 1));
  FileEnvironment& env = DefaultFileEnvironment();
  // The environment is global. A copy is kept and restored before the checks, with sleeps counted
  // instead of taken and the error log kept inside the scratch folder.
  FileEnvironment saved = env;
  int sleeps = 0;
  env.sleep = [&](std::chrono::milliseconds) { ++sleeps; };
  env.errorLogPath = dir / "FileErrors.txt";
  int fd = open((dir / "molvey.pwd").c_str(), O_RDWR);
  // An exclusive flock on a separate descriptor stands in for the peer program holding the file.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  CUserStore store;
  UserRecord user{}, group{};
  const int held = store.FindUser(dir.Path(), "anne", user, group);
  const bool saidHeld = store.PasswordFileHeld();
  close(fd);
  // After close releases the lock, the same store succeeds and PasswordFileHeld turns false again.
  const int free = store.FindUser(dir.Path(), "anne", user, group);
  env = saved;
  EXPECT_EQ(held, kFindUserOpenFailed);
  EXPECT_TRUE(saidHeld);
  // Zero sleeps shows the held file was tried once, with no waiting between retries.
  EXPECT_EQ(sleeps, 0);
  EXPECT_EQ(free, kFindUserFound);
  EXPECT_FALSE(store.PasswordFileHeld());
}

TEST(FindUser, UnknownNameIs255AndNamesCompareExactly) {
  ScratchFolder dir;
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {*BuildUserRecord(Account("Anne", "pw"))}, 1));
  // A lower-case first letter and a missing last letter both fail to match "Anne".
  EXPECT_EQ(Find(dir, "anne").code, kFindUserNotFound);
  EXPECT_EQ(Find(dir, "Ann").code, kFindUserNotFound);
  EXPECT_EQ(Find(dir, "Anne").code, kFindUserFound);
}

TEST(FindUser, LogonIsRequiredUnlessTheFileSaysOtherwise) {
  ScratchFolder dir;
  // Without a file, logon is required. In the cases shown, a valid file written with 0 is the only
  // one that turns logon off; a damaged header keeps it on.
  EXPECT_TRUE(PasswordFileRequiresLogon(dir.Path()));
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {}, 0));
  EXPECT_FALSE(PasswordFileRequiresLogon(dir.Path()));
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {}, 2));
  EXPECT_TRUE(PasswordFileRequiresLogon(dir.Path()));
  dir.Write("molvey.pwd", Header("Tobrin For Windowz"));
  EXPECT_TRUE(PasswordFileRequiresLogon(dir.Path()));
}

// ---- records ----

TEST(FindUser, GivesTheRecordWithItsPasswordInClear) {
  ScratchFolder dir;
  UserRecord stored = *BuildUserRecord(Account("anne", "Tr1cky pass"));
  // Bob's record comes before anne's, so the search must pass over a non-matching record.
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {*BuildUserRecord(Account("bob", "x")), stored}, 1));
  Found f = Find(dir, "anne");
  ASSERT_EQ(f.code, kFindUserFound);
  EXPECT_EQ(UserRecordPassword(f.user), "Tr1cky pass");
  // The record as stored holds the scrambled password; FindUser hands it back in clear.
  EXPECT_NE(UserRecordPassword(stored), "Tr1cky pass");
  EXPECT_EQ(f.user[kUserLevelOffset], 7);
  EXPECT_EQ(ReadI32(f.user, kUserLogonValueOffset), -12345);
  EXPECT_EQ(ReadFixedText(f.user, kUserText1Offset, kUserTextSize), "first anne");
  EXPECT_EQ(f.user[kUserProfileTagOffset], 3);
  EXPECT_EQ(f.group, UserRecord{});  // cleared: no group record for her
}

TEST(FindUser, TheLaterOfTwoRecordsWins) {
  ScratchFolder dir;
  // Both records are named anne but differ in password and tag. Only the second one's values come
  // back, so the search does not stop at the first match.
  ASSERT_TRUE(WritePasswordFile(
      dir.Path(), {*BuildUserRecord(Account("anne", "old", 1)), *BuildUserRecord(Account("anne", "new", 9))}, 1));
  Found f = Find(dir, "anne");
  ASSERT_EQ(f.code, kFindUserFound);
  EXPECT_EQ(UserRecordPassword(f.user), "new");
  EXPECT_EQ(f.user[kUserProfileTagOffset], 9);
}

TEST(FindUser, OlderLayoutIsConvertedToTheCurrentOne) {
  ScratchFolder dir;
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {*BuildOlderUserRecord(Account("olga", "oldpw", 11))}, 1));
  Found f = Find(dir, "olga");
  ASSERT_EQ(f.code, kFindUserFound);
  EXPECT_EQ(UserRecordName(f.user), "olga");
  EXPECT_EQ(ReadFixedText(f.user, kUserText1Offset, kUserTextSize), "first olga");
  EXPECT_EQ(ReadFixedText(f.user, kUserText2Offset, kUserTextSize), "second olga");
  EXPECT_EQ(UserRecordPassword(f.user), "oldpw");
  EXPECT_EQ(f.user[kUserProfileTagOffset], 11);
  // Only the name, texts, password and tag carry over from the older layout; the layout byte,
  // level and logon value come out zero.
  EXPECT_EQ(f.user[kUserLayoutOffset], 0);
  EXPECT_EQ(f.user[kUserLevelOffset], 0);
  EXPECT_EQ(ReadI32(f.user, kUserLogonValueOffset), 0);
}

TEST(FindUser, GroupRecordOfTheUserAndOtherTypesAndShortTail) {
  ScratchFolder dir;
  UserRecord odd = *BuildUserRecord(Account("anne", "x"));
  odd[kUserTypeOffset] = 1;  // neither user nor group: passed over
  UserRecord group = BuildGroupRecord("anne", 4);
  // The file holds anne's group, bob's group and the odd-typed anne record. Bob's group must not
  // replace anne's.
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {group, BuildGroupRecord("bob", 5), odd}, 1));
  // This appends only the first 205 bytes of a valid anne user record. That incomplete tail is not
  // read as a record, so the result is not-found even though the tail carries her name.
  std::string bytes = dir.Read("molvey.pwd") + RecordBytes(*BuildUserRecord(Account("anne", "y"))).substr(0, 205);
  dir.Write("molvey.pwd", bytes);
  Found f = Find(dir, "anne");
  EXPECT_EQ(f.code, kFindUserNotFound);
  EXPECT_EQ(f.group, group);
}

TEST(FindUser, FolderMayUseBackslashesAndFileNameAnyCase) {
  ScratchFolder dir;
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {*BuildUserRecord(Account("anne", "pw"))}, 1));
  // The file is renamed to upper case. The lookup must still find it, and the folder path is also
  // given with backslashes.
  std::rename((dir / "molvey.pwd").c_str(), (dir / "MOLVEY.PWD").c_str());
  CUserStore store;
  UserRecord u, g;
  std::string folder = dir.Path();
  for (char& c : folder) c = c == '/' ? '\\' : c;
  EXPECT_EQ(store.FindUser(folder, "anne", u, g), kFindUserFound);
}

// ---- rights ----

class Rights : public ::testing::Test {
 protected:
  ScratchFolder dir;
  CUserStore store;

  // Writes a rights profile for one section and tag, with the text "profile N" and one byte per
  // right.
  void Grant(int section, std::uint8_t tag, std::vector<std::uint8_t> bytes) {
    ASSERT_TRUE(WriteRightsProfile(dir.Path(), section, tag, "profile " + std::to_string(section), bytes));
  }
};

TEST_F(Rights, EveryRightIsGrantedUntilLoaded) {
  // Before LoadRights, any lookup is granted and there is no rights block to hand out.
  EXPECT_EQ(store.GetRight(5, 4), 1);
  EXPECT_EQ(store.GetRight(0, 999), 1);
  int size = -1;
  EXPECT_EQ(store.GetRightsData(size), nullptr);
  EXPECT_EQ(size, 0);
}

TEST_F(Rights, WithoutTheUsersRecordTheProgramMayNotRun) {
  // Only tag 2 has a record, so loading for tag 3 fails. The store then denies rights, yet it
  // still hands out a 12000-byte rights block.
  Grant(5, 2, {1, 1, 1, 1, 1});  // another user's record
  EXPECT_TRUE(store.LoadRights(dir.Path(), 3) == false);
  EXPECT_EQ(store.GetRight(5, 4), 0);
  int size = 0;
  EXPECT_NE(store.GetRightsData(size), nullptr);
  EXPECT_EQ(size, 12000);
}

TEST_F(Rights, SectionsTakeOnlyTheirCountOfRights) {
  // Section 5 is written with seven bytes but keeps five rights. Index 5, written as 1, therefore
  // reads 0.
  Grant(5, 3, {0, 1, 0, 0, 1, 1, 1});
  Grant(8, 3, {1, 1, 1, 1, 1, 1, 1, 1});
  ASSERT_TRUE(store.LoadRights(dir.Path(), 3));
  EXPECT_EQ(store.GetRight(5, 1), 1);
  EXPECT_EQ(store.GetRight(5, 2), 0);
  EXPECT_EQ(store.GetRight(5, 4), 1);
  EXPECT_EQ(store.GetRight(5, 5), 0);  // beyond this program's five rights
  EXPECT_EQ(store.GetRight(8, 3), 1);
  EXPECT_EQ(store.GetRight(8, 4), 0);  // the alarm processing program has four
  EXPECT_EQ(store.GetRight(1, 0), 0);  // no setup profile at all
  // The text comes from section 8's profile, not section 5's.
  EXPECT_STREQ(store.GetProfileText(), "profile 8");
}

TEST_F(Rights, IndexOutsideTheSectionIsRefusedSectionOutsideGranted) {
  // The same limits hold before and after loading. An index outside a known section gives 0, while
  // sections such as 12 and -1 are granted.
  for (bool loaded : {false, true}) {
    if (loaded) {
      Grant(5, 3, {1, 1, 1, 1, 1});
      ASSERT_TRUE(store.LoadRights(dir.Path(), 3));
    }
    EXPECT_EQ(store.GetRight(5, -1), 0);
    EXPECT_EQ(store.GetRight(5, 1000), 0);
    EXPECT_EQ(store.GetRight(11, 1000000), 0);
    EXPECT_EQ(store.GetRight(12, 0), 1);
    EXPECT_EQ(store.GetRight(-1, 0), 1);
  }
}

TEST_F(Rights, DamagedProfileFileGivesNoRights) {
  Grant(5, 3, {1, 1, 1, 1, 1});
  std::string bytes = dir.Read("alarmin.prf");
  // Flipping the low bit of the last byte makes the checksum fail. The load is refused and rights
  // are then denied.
  bytes[bytes.size() - 1] ^= 1;  // checksum no longer fits
  dir.Write("alarmin.prf", bytes);
  EXPECT_FALSE(store.LoadRights(dir.Path(), 3));
  EXPECT_EQ(store.GetRight(5, 1), 0);
}

TEST_F(Rights, DatabaseListIsLoadedAsItStands) {
  // -1 without a list file. After writing one, the first and last bytes show the whole list was
  // read unchanged.
  EXPECT_EQ(store.LoadDatabaseList(dir.Path()), -1);
  std::vector<std::uint8_t> list(kDatabaseListSize, 0);
  list[0] = 'D';
  list[kDatabaseListSize - 1] = 0x5A;
  ASSERT_TRUE(WriteDatabaseList(dir.Path(), list));
  EXPECT_EQ(store.LoadDatabaseList(dir.Path()), 0);
  ASSERT_NE(store.GetDatabaseList(), nullptr);
  EXPECT_EQ(store.GetDatabaseList()[0], 'D');
  EXPECT_EQ(store.GetDatabaseList()[kDatabaseListSize - 1], 0x5A);
}

// ---- texts and the command line ----

TEST(UserStoreTexts, SettersKeepCopiesAndNullClears) {
  CUserStore store;
  EXPECT_EQ(store.GetUserName(), nullptr);
  // Logon is active by default, before any setter runs.
  EXPECT_EQ(store.GetLogonActive(), 1);
  std::string name = "anne";
  store.SetUserName(name.c_str());
  // Changing the caller's string after SetUserName leaves the stored name alone.
  name[0] = 'X';
  EXPECT_STREQ(store.GetUserName(), "anne");
  store.SetPassword("");
  EXPECT_STREQ(store.GetPassword(), "");
  // An empty password is kept as empty, while nullptr clears it.
  store.SetPassword(nullptr);
  EXPECT_EQ(store.GetPassword(), nullptr);
  store.SetLogonRecord(4, 99, BuildGroupRecord("anne", 4));
  EXPECT_EQ(store.GetUserLevel(), 4);
  EXPECT_EQ(store.GetLogonValue(), 99);
  EXPECT_EQ(GroupRecordOwnerName(store.GetGroupRecord()), "anne");
}

// A nullptr expectation means that output must come back as nullptr.
struct CommandLineCase {
  std::vector<const char*> args;
  const char* name;
  const char* password;
};

TEST(CommandLine, TakesTheLaterOfEachKindAfterTheFirstArgument) {
  // The first argument is always skipped, even when it looks like "username=". An empty username
  // does not replace an earlier name, but an empty password does replace an earlier password. Keys
  // are case-sensitive and must start the argument. A password value may hold '=' and spaces.
  const std::vector<CommandLineCase> cases = {
      {{"username=first", "username=anne", "password=pw"}, "anne", "pw"},
      {{"prog", "username=anne", "password=pw"}, "anne", "pw"},
      {{"prog", "username=", "password=pw"}, nullptr, "pw"},
      {{"prog", "username=anne", "username=", "password="}, "anne", ""},
      {{"prog", "password=pw", "password="}, nullptr, ""},
      {{"prog", "UserName=anne", "password=a=b c", "password=x", "password=y z"}, nullptr, "y z"},
      {{"prog", "xusername=anne"}, nullptr, nullptr},
      {{"prog"}, nullptr, nullptr},
  };
  for (const CommandLineCase& c : cases) {
    CUserStore store;
    // The stale name and the "unset" pointers show that both outputs are set from the arguments
    // alone. A name not given comes back nullptr, not the store's earlier name.
    store.SetUserName("stale");
    const char* name = "unset";
    const char* password = "unset";
    store.ParseCommandLine(c.args.data(), static_cast<int>(c.args.size()), name, password);
    if (c.name) {
      EXPECT_STREQ(name, c.name);
    } else {
      EXPECT_EQ(name, nullptr);
    }
    if (c.password) {
      EXPECT_STREQ(password, c.password);
    } else {
      EXPECT_EQ(password, nullptr);
    }
  }
}

TEST(CommandLine, PasswordIsBlankedInTheArgumentMemory) {
  // The arguments as the process list shows them: one block, each ending in a zero.
  std::string block("korvane\0username=anne\0password=\0password=s3cret\0", 48);
  std::vector<char*> argv;
  // Splits the block at each zero, so that argv points into the block itself.
  for (std::size_t at = 0; at < block.size(); at += std::strlen(block.data() + at) + 1) {
    argv.push_back(block.data() + at);
  }
  CUserStore store;
  const char *name, *password;
  store.ParseCommandLine(argv.data(), static_cast<int>(argv.size()), name, password);
  // Only the six bytes of "s3cret" become zeros, and the "password=" key stays. The empty password
  // argument has nothing to blank, so the count is 1.
  EXPECT_EQ(ScrubPasswordArguments(static_cast<int>(argv.size()), argv.data()), 1);
  EXPECT_EQ(block, std::string("korvane\0username=anne\0password=\0password=\0\0\0\0\0\0\0", 48));
  EXPECT_STREQ(password, "s3cret");  // the store kept its own copy
}

}  // namespace
}  // namespace korv
