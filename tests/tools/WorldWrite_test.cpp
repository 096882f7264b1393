// A generated world read back through the program's own readers: settings, display settings,
// the site database and site list, users and rights, word files, phone book, offices, folders;
// the same description and clock give the same bytes; an existing world is kept unless replaced.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "store/settings/AppSettings.h"
#include "store/files/FixedText.h"
#include "store/text/LanguageLoader.h"
#include "store/exports/OfficeList.h"
#include "store/exports/PhoneBook.h"
#include "platform/serial/PortMap.h"
#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteList.h"
#include "store/sites/SiteOffices.h"
#include "store/sites/SitePhoneMatch.h"
#include "store/sites/SiteSettingsFromApp.h"
#include "store/users/UserStore.h"
#include "support/WorldFolder.h"
#include "tools/worldgen/WorldParts.h"
#include "tools/worldgen/WorldWriter.h"

namespace korv {
namespace {

using namespace worldgen;
using test::BuiltTexts;
using test::WorldFolder;

// The writer, the settings environment and the site settings all get this one clock, so every read
// sees the same time and two writes of one description can match byte for byte.
constexpr std::int64_t kClock = 1700000000;  // 14 November 2023 22:13:20

// Most tests use this description, so changing it changes their expectations, among them the 26
// entries the byte-for-byte test counts.
WorldDescription SampleWorld() {
  WorldDescription w;
  w.clock = kClock;
  w.phoneDigits = 8;
  // Port numbers count from 1 and read back from table index number minus 1, so COM3 is at index
  // 2. The fifth field is the pulse-dial flag, a nullopt init text keeps the default one, and an
  // empty device path keeps the port map's own path.
  w.ports = {{1, DeviceType::modem, 4, true, false, std::nullopt, ""},
             {3, DeviceType::gsm, 6, true, true, "ATE0", "/dev/pts/9"},
             {32, DeviceType::pad, 1, false, false, std::nullopt, ""}};
  // A given port and user make the settings read back with the custom-port and authenticate flags
  // set to 1.
  w.smtp = {"127.0.0.1", 2525, "alarms@example.com", "mailer", "s3cret"};
  // Only the code format gets a folder; the other forward folders keep their defaults under the
  // data folder.
  w.forwardFolders[ForwardFormat::code] = "/srv/forward/code";
  w.logonRequired = true;
  // Profile tags follow list order (1, 2, 3). The users test expects the third field to give the
  // run right and the fourth the acknowledge right: "gone" has neither, and "viewer" can only run.
  w.users = {{"anne", "Tr1cky pass", true, true}, {"viewer", "look", true, false}, {"gone", "x", false, false}};
  // Forwards name contacts, and a forward rule stores the contact's position in this list: "Desk"
  // becomes 1 and "Duty" 0.
  w.contacts = {{"Duty", "+447700900001", "duty@example.com"}, {"Desk", "", "desk@example.com"}};
  // Offices are stored by position: "N" is office 0 and enabled, "S" is office 1 and not, so only
  // site a has an enabled forward office.
  w.offices = {{"N", "North", true}, {"S", "South", false}};
  w.useOffices = true;
  // The description holds a single non-ASCII byte, which must come back unchanged. The widths in
  // the database header split the 7-character id as "ABCD" + "001".
  WorldSite a{"ABCD001", "Reservoir \xE9tang", "07700900101", "0123456789", 12, {}, {}, {"N"}};
  // Channels count from 0 here, so 15 is the last one. A nullopt name or sensor type leaves the
  // default the site record already has.
  a.channels = {{0, "Outlet pressure", 101, "Low pressure"}, {15, std::nullopt, std::nullopt, "Last channel"}};
  a.forwards = {{"Desk", false, true, false, ForwardFormat::longText},
                {"", false, false, true, ForwardFormat::keyValue},
                {"Duty", true, false, false, ForwardFormat::code}};
  // A nullopt logger type leaves the settings' default. Its phone1 is the number the phone-match
  // checks use.
  WorldSite b{"ABCD002", "Booster", "447700900222", "", std::nullopt, {}, {}, {"S"}};
  w.sites = {a, b};
  w.display.audibleAlarm = 1;
  w.display.repeatSeconds = 90;
  w.display.wavPath = "/usr/share/sounds/alarm.wav";
  return w;
}

// Each test gets a new, empty world folder. The texts table is a member, so it stays alive for the
// whole test after Sites returns.
class WorldWriteTest : public ::testing::Test {
 protected:
  // An empty string means the world was written; any other string is the fault. ASSERT in a helper
  // ends only the helper, but the fault still fails the test.
  void Write(const WorldDescription& w, const WorldWriteOptions& options = BuiltTexts()) {
    ASSERT_EQ(WriteWorld(dir_.Path(), w, options), "");
  }
  // With no dataFolder in the description, the data folder is DATA inside the world folder.
  std::string Data() const { return dir_ / "DATA"; }

  // The settings as the program loads them from the world.
  std::unique_ptr<CAppSettings> LoadSettings() const {
    // SetDefaultSettings must run first because it loads the record. ResetDisplaySettings then
    // fills the display settings that the tests read.
    auto app = std::make_unique<CAppSettings>(WorldSettingsEnvironment(dir_.Path(), kClock));
    EXPECT_TRUE(app->SetDefaultSettings());
    app->ResetDisplaySettings();
    return app;
  }

  SiteSettings Sites(const CAppSettings& app) {
    // The texts come from the world's own word files. localSeconds is pinned to the clock used
    // when writing.
    texts_ = std::make_unique<CLanguageTable>(LoadWorldTexts(dir_.Path()));
    SiteSettings s = SiteSettingsFromApp(app, *texts_);
    s.localSeconds = [] { return kClock; };
    return s;
  }

  WorldFolder dir_;
  std::unique_ptr<CLanguageTable> texts_;
};

TEST_F(WorldWriteTest, SettingsLoadWithThePortsMailFoldersAndDigits) {
  Write(SampleWorld());
  auto app = LoadSettings();
  const SettingsRecord& r = app->GetRecord();
  EXPECT_EQ(app->GetDataFolder(), Data());
  EXPECT_EQ(app->WorkingFolder(), dir_.Path());
  // Table indexes count from 0, so 0, 2 and 31 are COM1, COM3 and COM32.
  PortTableEntry com1 = GetPortTableEntry(r, 0), com3 = GetPortTableEntry(r, 2), com32 = GetPortTableEntry(r, 31);
  EXPECT_EQ(std::vector<int>({com1.inUse, com1.baudCode, com1.deviceType}), std::vector<int>({1, 4, 0}));
  EXPECT_EQ(std::vector<int>({com3.inUse, com3.baudCode, com3.deviceType}), std::vector<int>({1, 6, 9}));
  EXPECT_EQ(std::vector<int>({com32.inUse, com32.baudCode, com32.deviceType}), std::vector<int>({0, 1, 8}));
  // COM2 is not described, so it is not in use.
  EXPECT_EQ(GetPortTableEntry(r, 1).inUse, 0);
  EXPECT_TRUE(PortPulseDial(r, 2));
  EXPECT_EQ(PortInitText(r, 2), "ATE0");
  EXPECT_EQ(PortInitText(r, 0), "S2=43S12=25M0");  // the default stays
  EXPECT_EQ(SettingText(r, SettingsField::smtpHost), "127.0.0.1");
  EXPECT_EQ(SettingU8(r, SettingsField::customSmtpPort), 1);
  EXPECT_EQ(SettingI32(r, SettingsField::smtpPort), 2525);
  EXPECT_EQ(SettingText(r, SettingsField::fromAddress), "alarms@example.com");
  EXPECT_EQ(SettingU8(r, SettingsField::smtpAuthenticate), 1);
  EXPECT_EQ(SettingText(r, SettingsField::smtpUser), "mailer");
  EXPECT_EQ(SettingText(r, SettingsField::smtpPassword), "s3cret");
  EXPECT_EQ(ForwardFileFolder(r, 0), Data() + "/ASCII");
  EXPECT_EQ(ForwardFileFolder(r, 1), "/srv/forward/code");
  EXPECT_EQ(SettingU8(r, SettingsField::phoneDigits), 8);
  EXPECT_EQ(SettingU8(r, SettingsField::useOffices), 1);
  EXPECT_TRUE(OfficeEnabled(r, 0));
  EXPECT_FALSE(OfficeEnabled(r, 1));
  EXPECT_TRUE(OfficeEnabled(r, 2));  // offices not described keep the default
  EXPECT_EQ(SettingText(r, SettingsField::defaultSiteGroup), "Default");  // English text 55

  std::string message;
  // The check needs the written database; on failure its message is printed.
  EXPECT_TRUE(app->CheckDatabaseVersion(&message)) << message;
  const AlarmDisplaySettings& d = app->GetDisplaySettings();
  EXPECT_EQ(d.audibleAlarm, 1);
  EXPECT_EQ(d.repeatSeconds, 90);
  EXPECT_EQ(d.wavPath, "/usr/share/sounds/alarm.wav");
  EXPECT_EQ(CPortMap::Load(dir_.Path()).DevicePath(3), "/dev/pts/9");
  EXPECT_EQ(CPortMap::Load(dir_.Path()).DevicePath(1), "/dev/ttyS0");
  // Masking with 0777 drops the file-type bits and keeps only the permissions.
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "molvey.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds the SMTP password
}

TEST_F(WorldWriteTest, SitesAreFoundByIdAndPhoneWithChannelsRulesAndOffices) {
  Write(SampleWorld());
  auto app = LoadSettings();
  SiteSettings settings = Sites(*app);
  CSiteDatabase db(settings);
  // Reads go through the program's own database reader on the written data folder.
  db.OpenLoggerDatabase(Data(), false);
  SiteHeaderInfo header;
  // ReadHeader answers 1 for a header read.
  ASSERT_EQ(db.ReadHeader(header), 1);
  EXPECT_EQ(header.version, 310);
  EXPECT_EQ(header.part1Width, 4);
  EXPECT_EQ(header.part2Width, 3);

  auto rec = std::make_unique<SiteRecord>();
  // ReadSite answers 0 for a found site and -1 for an unknown id. The same record is reused for
  // both sites.
  ASSERT_EQ(db.ReadSite("ABCD001", *rec), 0);
  EXPECT_EQ(SiteId(*rec), "ABCD001");
  EXPECT_EQ(SiteDescription(*rec), "Reservoir \xE9tang");
  EXPECT_EQ((*rec)[SiteField::loggerType], 12);
  EXPECT_EQ(SiteChannelName(*rec, 0), "Outlet pressure");
  EXPECT_EQ(SiteSensorType(*rec, 0), 101);
  EXPECT_EQ(SiteChannelText(*rec, 0), "Low pressure");
  EXPECT_EQ(SiteChannelName(*rec, 15), "Flow");  // English text 61, the default
  EXPECT_EQ(SiteSensorType(*rec, 15), 2);
  EXPECT_EQ(SiteChannelText(*rec, 15), "Last channel");
  // The second field is the contact's position: "Desk" is second among the contacts, so it is 1.
  // An empty contact name gives 0.
  EXPECT_EQ(GetSiteForwardRule(*rec, 0), (SiteForwardRule{false, 1, true, ForwardFormat::longText, false}));
  EXPECT_EQ(GetSiteForwardRule(*rec, 1), (SiteForwardRule{false, 0, false, ForwardFormat::keyValue, true}));
  EXPECT_EQ(GetSiteForwardRule(*rec, 2), (SiteForwardRule{true, 0, false, ForwardFormat::code, false}));
  // Rule slots past the three described read back as a default rule.
  EXPECT_EQ(GetSiteForwardRule(*rec, 3), SiteForwardRule{});
  COfficeList offices(Data());
  EXPECT_TRUE(SiteHasForwardOffice(*rec, &offices, settings));

  ASSERT_EQ(db.ReadSite("ABCD002", *rec), 0);
  EXPECT_EQ((*rec)[SiteField::loggerType], 56);  // the settings' default logger type
  // Office "S" is described but disabled, so site b has no forward office.
  EXPECT_FALSE(SiteHasForwardOffice(*rec, &offices, settings));  // its office is not enabled
  EXPECT_EQ(db.ReadSite("ABCD003", *rec), -1);
  db.Close();

  std::vector<SiteListNode> list = LoadSiteList(settings);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "ABCD001");
  EXPECT_EQ(list[1].phone1, "447700900222");
  // A sender's number matches the site whose phone ends in the same 8 digits.
  EXPECT_TRUE(MatchSitePhone("+447700900222", "+447700900222", list[1].phone1, list[1].phone2, settings).Any());
  EXPECT_FALSE(MatchSitePhone("+447700900222", "+447700900222", list[0].phone1, list[0].phone2, settings).Any());
  // With 8 phone digits, the sender "99123456789" ends in "23456789", the same as phone2
  // "0123456789" of ABCD001. Only phone2 matches, so bPhone2 is set.
  EXPECT_TRUE(MatchSitePhone("99123456789", "99123456789", list[0].phone1, list[0].phone2, settings).bPhone2);
}

// The widths are swapped from 4/3 to 3/4, so a result of 3/4 can only come from the header this
// world holds.
TEST_F(WorldWriteTest, TheProgramTakesTheIdWidthsFromTheDatabaseHeader) {
  WorldDescription w = SampleWorld();
  w.part1Width = 3;
  w.part2Width = 4;
  Write(w);
  SettingsEnvironment env = WorldSettingsEnvironment(dir_.Path(), kClock);
  env.loggerHeader = nullptr;  // the program's own reader of the database header
  CAppSettings app(env);
  EXPECT_TRUE(app.SetDefaultSettings());
  std::string message;
  EXPECT_TRUE(app.CheckDatabaseVersion(&message)) << message;
  EXPECT_EQ(app.DatabaseVersion(), 310);
  EXPECT_EQ(app.GetSiteIdPart1Width(), 3);
  EXPECT_EQ(app.GetSiteIdPart2Width(), 4);
}

TEST_F(WorldWriteTest, UsersAreFoundWithTheirPasswordsAndRights) {
  Write(SampleWorld());
  // Logon is required because logonRequired is set and users exist.
  EXPECT_TRUE(PasswordFileRequiresLogon(dir_.Path()));
  struct Case {
    const char* name;
    const char* password;
    int tag;
    std::uint8_t acknowledge;
    std::uint8_t run;
  };
  // Tags are the users' positions in the description, counting from 1. A disabled user is still
  // found.
  const Case cases[] = {{"anne", "Tr1cky pass", 1, 1, 1}, {"viewer", "look", 2, 0, 1}, {"gone", "x", 3, 0, 0}};
  for (const Case& c : cases) {
    CUserStore store;
    UserRecord user{}, group{};
    ASSERT_EQ(store.FindUser(dir_.Path(), c.name, user, group), kFindUserFound) << c.name;
    EXPECT_EQ(ReadFixedText(user, kUserPasswordOffset, kUserTextSize), c.password);
    EXPECT_EQ(user[kUserProfileTagOffset], c.tag);
    // Rights are loaded by the user's profile tag, not by name.
    ASSERT_TRUE(store.LoadRights(dir_.Path(), user[kUserProfileTagOffset]));
    EXPECT_EQ(store.GetRight(kThisProgramRightsSection, kRightAcknowledgeAndDelete), c.acknowledge) << c.name;
    EXPECT_EQ(store.GetRight(kThisProgramRightsSection, kRightRunProgram), c.run) << c.name;
    EXPECT_EQ(store.GetRight(1, 44), 1);  // the other programs' rights are granted
    // Each user's profile text is the user's own name.
    EXPECT_STREQ(store.GetProfileText(), c.name);
  }
  CUserStore store;
  UserRecord user{}, group{};
  EXPECT_EQ(store.FindUser(dir_.Path(), "nobody", user, group), kFindUserNotFound);
}

TEST_F(WorldWriteTest, WithoutUsersNoLogonIsRequired) {
  WorldDescription w;
  w.clock = kClock;
  Write(w);
  // With no users written, no logon is required. A lookup gives not-found rather than failing.
  EXPECT_FALSE(PasswordFileRequiresLogon(dir_.Path()));
  CUserStore store;
  UserRecord user{}, group{};
  EXPECT_EQ(store.FindUser(dir_.Path(), "anyone", user, group), kFindUserNotFound);
}

TEST_F(WorldWriteTest, WordFilesPhoneBookOfficesAndFoldersAreInPlace) {
  Write(SampleWorld());
  CLanguageTable texts = LoadWorldTexts(dir_.Path());
  EXPECT_EQ(texts.GetText(788), "Korvane");
  EXPECT_EQ(texts.GetText(0), "OK");
  for (const char* name : {"gnrlword.eng", "alinword.eng"}) {
    // The word files are copied byte for byte from the built ones.
    EXPECT_EQ(test::FileBytes(dir_ / name), test::FileBytes(std::string(KORV_TEST_TOOLS_DIR) + "/" + name));
  }
  CPhoneBook book(Data());
  EXPECT_EQ(book.Phone(0), "+447700900001");
  EXPECT_EQ(book.ContactText(0), "Duty");
  EXPECT_EQ(book.Email(1), "desk@example.com");
  // Index 2 is past the two contacts written and reads as empty.
  EXPECT_EQ(book.Phone(2), "");
  COfficeList offices(Data());
  EXPECT_EQ(offices.OfficeText1(1), "S");
  EXPECT_EQ(offices.OfficeText2(1), "South");
  EXPECT_FALSE(offices.IsOfficePresent(2));
  // The shared users folder is made, but nothing is put in it.
  EXPECT_TRUE(std::filesystem::is_directory(Data() + "/allusers"));
  EXPECT_TRUE(std::filesystem::is_empty(Data() + "/allusers"));
}

TEST_F(WorldWriteTest, TextFormGivesTheSameWorldAsTheFields) {
  // The text fills in what the fields below spell out. The baud 38400 becomes code 6, channel 1
  // becomes index 0, "sms" sets the forward's first flag, and a user is enabled with both rights.
  constexpr const char* kText = R"(clock 1700000000
port COM3 gsm 38400 device /dev/pts/9
smtp-host 127.0.0.1
smtp-port 2525
user anne "Tr1cky pass"
contact Duty +447700900001
site ABCD001 Reservoir 07700900101
  channel 1 "Outlet pressure" type 101
  forward Duty sms format code
)";
  Write([] {
    WorldDescription w;
    w.clock = kClock;
    w.ports = {{3, DeviceType::gsm, 6, true, false, std::nullopt, "/dev/pts/9"}};
    w.smtp.host = "127.0.0.1";
    w.smtp.port = 2525;
    w.users = {{"anne", "Tr1cky pass", true, true}};
    w.contacts = {{"Duty", "+447700900001", ""}};
    WorldSite site{"ABCD001", "Reservoir", "07700900101", "", std::nullopt, {}, {}, {}};
    site.channels = {{0, "Outlet pressure", 101, ""}};
    site.forwards = {{"Duty", true, false, false, ForwardFormat::code}};
    w.sites = {site};
    return w;
  }());
  // The first write's bytes are kept, then the folder is removed, so the second write does not
  // meet the existing-world refusal.
  auto fromFields = test::TreeBytes(dir_.Path());
  std::filesystem::remove_all(dir_.Path());
  ASSERT_EQ(WriteWorldFromText(dir_.Path(), kText, BuiltTexts()), "");
  EXPECT_EQ(test::TreeBytes(dir_.Path()), fromFields);
  EXPECT_EQ(WriteWorldFromText(dir_.Path(), "site", BuiltTexts()),
            "description:1: usage: site ID [DESCRIPTION [PHONE1 [PHONE2]]]");
}

TEST_F(WorldWriteTest, TextTableGivesTheSameWordFilesAsTheBuild) {
  WorldWriteOptions options;
  // The word files are built from the English text table in the sources instead of being copied
  // from the build.
  options.textSource = std::string(KORV_SOURCE_DIR) + "/res/english_texts.tsv";
  Write(SampleWorld(), options);
  for (const char* name : {"gnrlword.eng", "alinword.eng"}) {
    EXPECT_EQ(test::FileBytes(dir_ / name), test::FileBytes(std::string(KORV_TEST_TOOLS_DIR) + "/" + name));
  }
}

TEST_F(WorldWriteTest, SameDescriptionAndClockGiveTheSameBytes) {
  Write(SampleWorld());
  auto first = test::TreeBytes(dir_.Path());
  std::filesystem::remove_all(dir_.Path());
  Write(SampleWorld());
  EXPECT_EQ(test::TreeBytes(dir_.Path()), first);
  // DATA/loggerdb.000 must be among the entries, so site data is part of the comparison.
  EXPECT_EQ(first.count("DATA/loggerdb.000"), 1u);
  // Folders count too; TreeBytes maps each one to "<folder>".
  EXPECT_EQ(first.size(), 26u) << "every file and folder of the world";
}

TEST_F(WorldWriteTest, DataFolderElsewhereTakesItsFoldersAlong) {
  WorldFolder shared;
  WorldDescription w = SampleWorld();
  // The data folder lives outside the world folder. The settings, forward folders, database and
  // users folder must all follow it there.
  w.dataFolder = shared / "net/DATA";
  Write(w);
  auto app = LoadSettings();
  EXPECT_EQ(app->GetDataFolder(), shared / "net/DATA");
  // Forward folder index 2 defaults to SLA inside the moved data folder.
  EXPECT_EQ(ForwardFileFolder(app->GetRecord(), 2), shared / "net/DATA/SLA");
  EXPECT_TRUE(std::filesystem::exists(shared / "net/DATA/loggerdb.idx"));
  EXPECT_TRUE(std::filesystem::is_directory(shared / "net/DATA/allusers"));
  // The world folder gets no DATA of its own.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "DATA"));
}

TEST_F(WorldWriteTest, ADataFolderTooLongForTheSettingsIsRefusedBeforeWriting) {
  WorldDescription w = SampleWorld();
  // "/" plus 128 characters is 129 in all, one more than the settings hold. The writer must refuse
  // it and write nothing.
  w.dataFolder = "/" + std::string(128, 'd');
  EXPECT_NE(WriteWorld(dir_.Path(), w, BuiltTexts()).find("longer than the settings hold"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
  w.dataFolder = "/" + std::string(127, 'd');
  // "/" plus 127 characters is 128, the longest path that fits.
  EXPECT_EQ(WorldDataFolder(dir_.Path(), w).size(), 128u);  // the longest that fits
}

TEST_F(WorldWriteTest, AnExistingWorldIsReplacedOnlyOnRequest) {
  WorldDescription big = SampleWorld();
  Write(big);
  WorldDescription small;
  small.clock = kClock;
  small.sites = {WorldSite{"WXYZ001", "Only", "1", "", std::nullopt, {}, {}, {}}};
  // Writing over a written world without the replace option is refused.
  std::string fault = WriteWorld(dir_.Path(), small, BuiltTexts());
  EXPECT_NE(fault.find("already holds a working folder"), std::string::npos) << fault;
  WorldWriteOptions replace = BuiltTexts();
  replace.replace = true;
  ASSERT_EQ(WriteWorld(dir_.Path(), small, replace), "");
  // Nothing of the older world is left: the same bytes as the small world written afresh.
  auto replaced = test::TreeBytes(dir_.Path());
  WorldFolder fresh;
  ASSERT_EQ(WriteWorld(fresh.Path(), small, BuiltTexts()), "");
  auto expected = test::TreeBytes(fresh.Path());
  // The loop walks only the expected names, so this size check is what shows no file of the older
  // world is left.
  ASSERT_EQ(replaced.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    if (name != "molvey.cfg") {
      EXPECT_EQ(replaced[name], bytes) << name;
    }
  }
}

TEST_F(WorldWriteTest, FaultsAreReportedBeforeAnythingIsWritten) {
  WorldDescription w = SampleWorld();
  // A six-character id fails the 7-character check. The whole world must be refused before any
  // file is made.
  w.sites[1].id = "ABCD01";
  EXPECT_NE(WriteWorld(dir_.Path(), w, BuiltTexts()).find("not 7 characters"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
  WorldWriteOptions noTexts;
  // A text source that does not exist makes copying the word files fail, and the fault says so.
  noTexts.textSource = dir_ / "nowhere";
  EXPECT_NE(WriteWorld(dir_.Path(), SampleWorld(), noTexts).find("cannot copy the word file"), std::string::npos);
}

TEST_F(WorldWriteTest, AFolderThatCannotBeMadeFailsAtOnce) {
  { std::ofstream(dir_ / "plain-file") << "x"; }
  std::string fault = WriteWorld(dir_ / "plain-file/world", SampleWorld(), BuiltTexts());
  EXPECT_NE(fault.find("cannot make the folder"), std::string::npos) << fault;
  WorldDescription w = SampleWorld();
  w.dataFolder = dir_ / "plain-file/DATA";
  // The world folder can be made, but the data folder under the plain file cannot, and that fault
  // is reported too.
  fault = WriteWorld(dir_ / "world", w, BuiltTexts());
  EXPECT_NE(fault.find("cannot make the folder"), std::string::npos) << fault;
}

}  // namespace
}  // namespace korv
