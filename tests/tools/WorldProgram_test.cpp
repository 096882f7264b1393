// The worldgen program itself, run in a scratch folder: the site id part widths every reader of
// the site database splits ids at, and the Windows-1252 form of every text it stores, passwords
// included. A refused description leaves nothing written, and a refused password is never shown.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "store/files/FixedText.h"
#include "store/settings/AppSettings.h"
#include "store/sites/SiteDatabase.h"
#include "store/users/UserStore.h"
#include "support/WorldFolder.h"
#include "tools/worldgen/WorldCommand.h"
#include "tools/worldgen/WorldWriter.h"

namespace korv::worldgen {
namespace {

using test::WorldFolder;

// The same clock is passed to every run, so SettingOf can rebuild the settings environment of the
// world that was written.
constexpr std::int64_t kClock = 1700000000;

// Exit code of the program and the text it wrote to standard error.
struct ProgramRun {
  int code = -1;
  std::string err;
};

// Runs the built program on one description file; the world goes to <dir>/w.
ProgramRun RunWorldgen(const WorldFolder& dir, const std::string& description) {
  // Writes the description into the scratch folder and runs the program with standard output
  // discarded and standard error sent to err.txt, which is read back afterwards. The code is -1
  // when the program did not exit normally.
  dir.Write("world.txt", description);
  const std::string command = std::string("'") + KORV_TEST_TOOLS_DIR + "/worldgen' --clock " + std::to_string(kClock) +
                              " -f '" + (dir / "world.txt") + "' '" + (dir / "w") + "' >/dev/null 2>'" +
                              (dir / "err.txt") + "'";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = dir.Read("err.txt");
  return run;
}

// ---- site id part widths ------------------------------------------------------------------------

struct WidthCase {
  const char* name;
  int part1;
  int part2;
  bool accepted;
};

class WorldgenIdWidths : public ::testing::TestWithParam<WidthCase> {};

// A refused pair must exit with the usage code, give the full message and create no w folder. An
// accepted pair must be stored in the database header, and the site AB12345 must be readable
// there.
TEST_P(WorldgenIdWidths, OnlyWidthsThatSplitASevenCharacterIdAreWritten) {
  const WidthCase& c = GetParam();
  WorldFolder dir;
  const std::string widths = std::to_string(c.part1) + " " + std::to_string(c.part2);
  ProgramRun run = RunWorldgen(dir, "id-widths " + widths + "\nsite AB12345 Reservoir\n");
  if (!c.accepted) {
    EXPECT_EQ(run.code, kCommandUsage);
    EXPECT_NE(run.err.find("worldgen: the site id part widths " + std::to_string(c.part1) + " and " +
                           std::to_string(c.part2) +
                           " cannot be used: each must be 2 to 7 and the two must add up to exactly 7"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "w")) << "nothing is written";
    return;
  }
  ASSERT_EQ(run.code, kCommandDone) << run.err;
  CSiteDatabase db{SiteSettings{}};
  db.OpenLoggerDatabase(dir / "w/DATA", false);
  SiteHeaderInfo header;
  // ReadHeader is expected to return 1 for a header it read.
  ASSERT_EQ(db.ReadHeader(header), 1);
  EXPECT_EQ(header.part1Width, c.part1);
  EXPECT_EQ(header.part2Width, c.part2);
  auto record = std::make_unique<SiteRecord>();
  EXPECT_EQ(db.ReadSite("AB12345", *record), 0);
}

// Only pairs with each part in 2..7 that add up to exactly 7 are accepted. 1 and 6 fail the
// minimum, 4 and 4 add up to 8, and 3 and 3 to 6.
const WidthCase kWidthCases[] = {
    {"TwoAndFive", 2, 5, true},     {"ThreeAndFour", 3, 4, true},  {"FourAndThree", 4, 3, true},
    {"FiveAndTwo", 5, 2, true},     {"OneAndSix", 1, 6, false},    {"SixAndOne", 6, 1, false},
    {"ZeroAndSeven", 0, 7, false},  {"SevenAndZero", 7, 0, false}, {"FourAndFour", 4, 4, false},
    {"ThreeAndThree", 3, 3, false}, {"SevenAndSeven", 7, 7, false},
};
// The case name becomes the test name suffix, so a failure shows which pair it was.
INSTANTIATE_TEST_SUITE_P(Widths, WorldgenIdWidths, ::testing::ValuesIn(kWidthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- stored texts -------------------------------------------------------------------------------

// A stored text of a written world, read back through the program's own readers.
using StoredReader = std::function<std::string(const std::string& world)>;

// Rebuilds the settings environment of the written world with the same clock, loads the settings
// and returns the text of one field.
std::string SettingOf(const std::string& world, FieldSpec field) {
  CAppSettings app(WorldSettingsEnvironment(world, kClock));
  EXPECT_TRUE(app.SetDefaultSettings());
  return SettingText(app.GetRecord(), field);
}

// Wraps SettingOf so that a case can carry its field as a reader like the others.
StoredReader Setting(FieldSpec field) {
  return [field](const std::string& world) { return SettingOf(world, field); };
}

// The password of the user, "<not found>" when there is no such user.
StoredReader PasswordOf(std::string user) {
  return [user](const std::string& world) {
    CUserStore store;
    UserRecord record{}, group{};
    if (store.FindUser(world, user, record, group) != kFindUserFound) return std::string("<not found>");
    return ReadFixedText(record, kUserPasswordOffset, kUserTextSize);
  };
}

// The stored description of site AB12345, or "<not found>" when the site cannot be read.
std::string SiteDescriptionOf(const std::string& world) {
  CSiteDatabase db{SiteSettings{}};
  db.OpenLoggerDatabase(world + "/DATA", false);
  auto record = std::make_unique<SiteRecord>();
  if (db.ReadSite("AB12345", *record) != 0) return "<not found>";
  return SiteDescription(*record);
}

struct TextCase {
  const char* name;
  std::string description;
  StoredReader read;
  std::string stored;  // Windows-1252
  const char* file;    // holds the stored bytes as they are (empty: the file keeps them in another form)
};

class WorldgenStoredTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(WorldgenStoredTexts, NonAsciiTextsAreStoredInWindows1252) {
  const TextCase& c = GetParam();
  WorldFolder dir;
  ProgramRun run = RunWorldgen(dir, c.description);
  ASSERT_EQ(run.code, kCommandDone) << run.err;
  EXPECT_EQ(c.read(dir / "w"), c.stored);
  // An empty file name skips the raw byte search, because that file keeps the text in another
  // form.
  if (*c.file) {
    EXPECT_NE(dir.Read(std::string("w/") + c.file).find(c.stored), std::string::npos) << c.file;
  }
}

// Each input is UTF-8 and each expected text is Windows-1252: ü (C3 BC) becomes FC, ß (C3 9F)
// becomes DF and € (E2 82 AC) becomes 80.
const TextCase kTextCases[] = {
    {"MailPassword", "smtp-user mailer\nsmtp-password \"M\xC3\xBCller-Pass\"\n", Setting(SettingsField::smtpPassword),
     "M\xFCller-Pass", "molvey.cfg"},
    {"MailUser", "smtp-user \"M\xC3\xBCller\"\n", Setting(SettingsField::smtpUser), "M\xFCller", "molvey.cfg"},
    {"MailSender", "smtp-from \"m\xC3\xBCller@example.com\"\n", Setting(SettingsField::fromAddress),
     "m\xFCller@example.com", "molvey.cfg"},
    {"UserPassword", "user anne \"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC" "5\"\n", PasswordOf("anne"),
     "Gr\xFC\xDF" "e \x80" "5", ""},
    {"UserName", "user \"M\xC3\xBCller\" secret\n", PasswordOf("M\xFCller"), "secret", ""},
    {"SiteDescription", "site AB12345 \"M\xC3\xBCller Stra\xC3\x9F" "e\"\n", SiteDescriptionOf,
     "M\xFCller Stra\xDF" "e", ""},
};
INSTANTIATE_TEST_SUITE_P(Accepted, WorldgenStoredTexts, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::string description;
  const char* message;
  std::string secret;  // never shown in the message (empty: not a password)
};

class WorldgenRefusedTexts : public ::testing::TestWithParam<RefusedCase> {};

// Every refusal must give the usage code, name the field, use the shared Windows-1252 wording and
// write no world. When the case carries a secret, the test also checks that the secret does not
// appear in the error output.
TEST_P(WorldgenRefusedTexts, ACharacterOutsideWindows1252IsRefusedByField) {
  const RefusedCase& c = GetParam();
  WorldFolder dir;
  ProgramRun run = RunWorldgen(dir, c.description);
  EXPECT_EQ(run.code, kCommandUsage);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("holds a character that Windows-1252"), std::string::npos) << run.err;
  if (!c.secret.empty()) {
    EXPECT_EQ(run.err.find(c.secret), std::string::npos) << "the password is shown: " << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "w")) << "nothing is written";
}

// U+2713 (a tick) and U+03A9 (omega) have no Windows-1252 byte.
const RefusedCase kRefusedCases[] = {
    {"MailPassword", "smtp-password \"pass\xE2\x9C\x93word\"\n", "world.txt:1: the SMTP password holds",
     "pass\xE2\x9C\x93word"},
    {"UserPassword", "user anne \"\xCE\xA9mega-key\"\n", "world.txt:1: the password of user anne holds",
     "\xCE\xA9mega-key"},
    {"UserName", "user \"\xCE\xA9mega\" secret\n", "world.txt:1: the user name \"\xCE\xA9mega\" holds", ""},
    {"MailUser", "smtp-user \"\xCE\xA9\"\n", "world.txt:1: the SMTP user \"\xCE\xA9\" holds", ""},
    {"ContactAddress", "contact Duty - \"\xCE\xA9@example.com\"\n", "world.txt:1: the address \"", ""},
    {"SiteId", "site \"AB1234\xCE\xA9\"\n", "world.txt:1: the site id \"", ""},
    {"NotUtf8", "site AB12345 \"M\xFCller\"\n", "world.txt:1: the description \"", ""},
};
// The case name becomes the test name suffix, as for the accepted cases.
INSTANTIATE_TEST_SUITE_P(Refused, WorldgenRefusedTexts, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 95 characters is over the 89-character limit. The message must give the limit, and the test
// checks that the password itself does not appear in it.
TEST(WorldgenPasswords, ALongPasswordIsRefusedWithoutShowingIt) {
  WorldFolder dir;
  const std::string password(95, 'k');
  ProgramRun run = RunWorldgen(dir, "smtp-password " + password + "\n");
  EXPECT_EQ(run.code, kCommandUsage);
  EXPECT_NE(run.err.find("the SMTP password is longer than 89 characters"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(password), std::string::npos) << run.err;
}

}  // namespace
}  // namespace korv::worldgen
