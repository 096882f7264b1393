// The settings in force reach every running part. Through the real frame, alarm core and site
// database: after the start's logon and site database check, and after a configuration change
// taken in place, the next alarm is stored, exchanged, requested, forwarded, mailed and matched
// by the new settings, and the grid and the clock pane show them.

#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/gui/app/AppCommands.h"
#include "app/gui/app/FrameStartWindow.h"
#include "app/gui/app/StartupSteps.h"
#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/frame/CommandIds.h"
#include "app/gui/frame/FrameMenus.h"
#include "app/gui/frame/FrameStatusBar.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/grid/KorvaneView.h"
#include "app/gui/support/FakeConfigurationLibrary.h"
#include "app/support/AlarmWorld.h"
#include "app/support/HeldFile.h"
#include "platform/support/SmtpTestServer.h"
#include "store/exports/PhoneBook.h"
#include "store/files/ByteIO.h"
#include "store/users/UserFileLayout.h"
#include "store/users/UserFileWriter.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Seven characters, the same width StoredSites cuts from each store record, so a stored alarm of
// this site reads back as exactly this string.
constexpr const char* kSite = "AB12345";
constexpr const char* kSitePhone = "07700900123";
constexpr const char* kSender = "+447700900123";  // the site's phone in its last 9 digits, not in 11

// A site database, phone book and "allusers" folder in a data folder. The site's first rule sends
// an SMS (and an e-mail when asked) and writes a long text file; its second writes a key/value file.
void WriteSiteFolder(const std::string& folder, bool email) {
  fs::create_directories(folder + "/allusers");
  auto site = MakeSite(TestSiteSettings(folder), kSite, "Reservoir inlet", kSitePhone);
  SetSiteChannelName(*site, 0, "Inlet pressure", 150);
  // Every forward rule is first written empty, so only the two rules set just below are non-empty
  // in the stored site.
  for (int i = 0; i < kSiteForwardRules; ++i) SetForwardRuleBytes(*site, i, {});
  // The fourth value, 0 here and 2 in rule 1, lines up with the formats whose folders
  // ConfigurationInPlace sets through ForwardFolder(0) and ForwardFolder(2); only rule 0 takes the
  // e-mail flag.
  SetForwardRuleBytes(*site, 0, {true, 0, email, 0, true});
  SetForwardRuleBytes(*site, 1, {false, 0, false, 2, true});
  CSiteDatabaseWriter writer(folder, "loggerdb");
  writer.Add(kSite, *site);
  ASSERT_TRUE(writer.Write());
  // The phone book's one entry supplies the address that the mail test later expects as the
  // recipient.
  ASSERT_TRUE(WritePhoneBook(folder, {{"07700111222", "Duty", "duty@example.test"}}));
}

// Each call uses the same header and site; only the ALARM time differs, so successive reports are
// separate alarms whose forward files differ by time, for example 090700 against 090800.
std::string Report(const std::string& alarmTime) {
  return CrLf({"CONNECT 9600", "ZNK1 ALARM REPORT 14:30    05/03/19", std::string("DUAL IDENT =") + kSite + ",X",
               "ALARM = " + alarmTime, "1 LOWER ALARM", "NO CARRIER"});
}

// A stored message of an unknown id, sent from the site's phone.
std::vector<std::uint8_t> SiteMessage(int minute) {
  // The text starts with "10:" and 10 plus the minute, so minute 1 gives "10:11 " and minute 2
  // gives "10:12 ", which keeps the two folders' messages distinct; the payload's own id ZZ99999
  // is what gets stored when the sender matches no site.
  return MessageRecord(kSender, "10:" + std::to_string(10 + minute) + " " +
                                    PayloadText(PayloadBytes("ZZ99999", 1, 4, {0, 10, 1, 2, 24}, 0)));
}

// Picks the folder field inside the layout of forward-file format `format`; the fixtures use
// format 0 for the long text file and 2 for the key/value file.
FieldSpec ForwardFolder(int format) { return Within(ForwardFileFormatField(format), ForwardFileLayout::folder); }

std::string FileText(const std::string& path) {
  // Binary, so CR/LF bytes come back unchanged; a missing file reads as an empty string, which
  // StoredSites and Requests treat as no records.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Truncates and rewrites the whole file, so each call replaces the previous queue rather than
  // adding to it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The site ids of the records of an alarm store, in order.
std::vector<std::string> StoredSites(const std::string& path) {
  const std::string bytes = FileText(path);
  std::vector<std::string> sites;
  // Records are taken as 37 bytes each, with the id at offset 1, 7 characters long; a 74-byte file
  // gives two ids, and a trailing partial record is ignored.
  for (std::size_t at = 0; at + 37 <= bytes.size(); at += 37) sites.push_back(bytes.substr(at + 1, 7));
  return sites;
}

// The kinds of the waiting requests of the call program's request file, with their values.
std::vector<std::string> Requests(const std::string& dataFolder) {
  const std::string bytes = FileText(dataFolder + "/allusers/remoterequest.001");
  std::vector<std::string> kinds;
  // Each entry is a 6-byte prefix followed by a 364-byte record; the kind is the record's first
  // byte and the value its 32-bit integer at offset 10, so kind 'M' with 3600 becomes "M3600".
  for (std::size_t at = 0; at + 6 + 364 <= bytes.size(); at += 6 + 364) {
    const std::uint8_t* r = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at + 6;
    kinds.push_back(std::string(1, static_cast<char>(r[0])) + std::to_string(ReadI32(ConstBytes(r, 364), 10)));
  }
  return kinds;
}

class SettingsInForce : public ::testing::Test {
 protected:
  // The real database header, and the locale's date format as the test sets it.
  SettingsInForce()
      : world([this](SettingsEnvironment& env) {
          env.loggerHeader = {};
          // Captures `this`, so each settings read asks for the current localeDate; the test
          // changes it between reloads and the next reload takes the new order.
          env.shortDateFormat = [this] { return localeDate; };
        }) {
    world.siteLookups = {};  // the data folder's own site database
    // File errors go to the scratch folder during the test; the destructor puts the saved path
    // back.
    DefaultFileEnvironment().errorLogPath = world.dir / "FileErrors.txt";
  }
  ~SettingsInForce() override { DefaultFileEnvironment().errorLogPath = savedErrorLog_; }

  SettingsRecord& Record() { return world.settings.GetRecord(); }
  // Writes the main record and the display settings to their files, so a frame made afterwards, or
  // a later reload, starts from them.
  void SaveSettings() {
    world.settings.LoadSettings(1);
    world.settings.LoadSaveDisplaySettings(1);
  }
  CAlarmCore& Core() { return world.frame->Core(); }
  int EnterReport(const std::string& alarmTime) {
    // Port 0 and the temp file name are passed as the call's source; the return value is the count
    // of alarms taken, which the tests expect to be 1 per report.
    return Core().ParseReport(0, world.dir / "coma0000.tmp", Report(alarmTime));
  }
  // Column 6 holds the site's name and column 5 the alarm's date, as the tests read them.
  std::string GridText(int row, int column) { return world.frame->View().Grid().GetItemText(row, column).toStdString(); }

  // Declared before `world`, so it captures the error-log path before the constructor body
  // redirects it.
  std::string savedErrorLog_ = DefaultFileEnvironment().errorLogPath;
  std::string localeDate = "%d/%m/%Y";
  FrameWorld world;
  FakeConfigurationLibrary library;
  RecordingBoxes boxes;
};

// ---- the start ---------------------------------------------------------------------------------

TEST_F(SettingsInForce, TheDataFolderChosenAtTheStartHoldsTheNextAlarms) {
  // DATA is the folder the settings start with; REAL is the one the start's configuration call
  // chooses, and each gets its own message store so the test can tell which was read.
  const std::string data = world.dir / "DATA";
  const std::string real = world.dir / "REAL";
  WriteSiteFolder(real, false);
  ASSERT_TRUE(WritePasswordFile(world.dir.Path(), {*BuildUserRecord({"anna", "s3cret", "", "", 1, 0, 5})}, 1));
  std::vector<std::uint8_t> rights(1000, 0);
  rights[kRightAcknowledgeAndDelete] = rights[kRightRunProgram] = 1;
  ASSERT_TRUE(WriteRightsProfile(world.dir.Path(), kThisProgramRightsSection, 5, "operators", rights));
  // With this option a download request follows each alarm's SMS request, which is the "A0" after
  // "T0" below.
  world.settings.GetDisplaySettings().downloadOption = 1;
  SaveSettings();
  WriteFile(data + "/msgstore.sms", QueueFile({{0, SiteMessage(1)}}));
  WriteFile(real + "/msgstore.sms", QueueFile({{0, SiteMessage(2)}}));

  // Holds the frame back from taking anything in until the start has settled the settings, which
  // the check on DATA's alarm store just below relies on.
  world.waitForSettings = true;
  CMainFrame& frame = world.MakeFrame();
  world.Second(3);  // the splash is open: the timer runs
  EXPECT_FALSE(fs::exists(data + "/alarmin.adt")) << "nothing is taken in before the settings are settled";

  // The start's database-path call writes REAL as the data folder, so every later alarm must land
  // there.
  library.WillWrite([real](SettingsRecord& r) { SetSettingText(r, SettingsField::dataFolder, real); });
  const StartupContext context{world.texts, world.settings, world.users, library, boxes, kModeNormal};
  CFrameStartWindow window(frame);
  CStartRun run(context, window, [&] {
    std::unique_ptr<CSplashDlg> splash = BuildStartupSplash(context, world.dir.Path());
    splash->SetLogonPathText(QString::fromStdString(world.dir.Path()));
    splash->SetStartLogon({"anna", "s3cret"});
    // Rejects the splash after three seconds if it is still open, so the start cannot sit on it
    // when the logon does not close it first.
    QTimer::singleShot(3000, splash.get(), [s = splash.get()] { s->reject(); });
    return splash;
  }, world.dir.Path());
  run.Begin();
  ASSERT_EQ(run.GetState(), CStartRun::State::kStarted) << run.Why();
  // The logon path is set up first, then the data folder is chosen; the second call only runs
  // after the first has completed.
  EXPECT_EQ(library.calls, (std::vector<std::string>{"InitialiseUserDatabasePath", "DisplayDatabasePath"}));
  EXPECT_EQ(world.settings.GetDataFolder(), real);

  EXPECT_EQ(EnterReport("09:07"), 1);
  EXPECT_EQ(StoredSites(real + "/alarmin.adt"), std::vector<std::string>{kSite});
  EXPECT_EQ(GridText(1, 6), "Reservoir inlet") << "the site is known in the new folder's database";
  // One exchange record for the one alarm, written in REAL and naming the site found in REAL's
  // database.
  EXPECT_EQ(fs::file_size(real + "/gisxport/alarm.occ"), 120u);
  EXPECT_NE(FileText(real + "/gisxport/alarm.occ").find("Reservoir inlet"), std::string::npos);
  EXPECT_EQ(Requests(real), (std::vector<std::string>{"T0", "A0"})) << "the SMS, then the download";
  EXPECT_FALSE(fs::exists(data + "/alarmin.adt"));
  EXPECT_FALSE(fs::exists(data + "/gisxport/alarm.occ"));

  // One timer second reads REAL's message store; its sender matches the site, so a second record
  // of kSite is stored.
  world.Second();
  EXPECT_EQ(StoredSites(real + "/alarmin.adt"), (std::vector<std::string>{kSite, kSite}))
      << "the new folder's message store is read, its sender matched against the new folder's sites";
  const std::vector<std::uint8_t> untouched = QueueFile({{0, SiteMessage(1)}});
  EXPECT_EQ(FileText(data + "/msgstore.sms"), std::string(untouched.begin(), untouched.end()))
      << "the old folder's messages stay for the programs that use that folder";
  EXPECT_EQ(frame.UnacknowledgedCount(), 2);
}

// ---- a configuration change taken in place ------------------------------------------------------

class ConfigurationInPlace : public SettingsInForce {
 protected:
  void SetUp() override {
    WriteSiteFolder(world.dir / "DATA", true);
    SetSettingText(Record(), ForwardFolder(0), world.dir / "OLDLONG");
    SetSettingText(Record(), ForwardFolder(2), world.dir / "OLDKEYS");
    SetSettingText(Record(), SettingsField::smtpHost, "127.0.0.1");
    SetSettingText(Record(), SettingsField::fromAddress, "korvane@example.test");
    SetSettingU8(Record(), SettingsField::customSmtpPort, 1);
    // A port of 0 means the SMTP test server could not start, and the mail checks below would then
    // be meaningless.
    ASSERT_NE(oldServer.port(), 0) << "python3 -m aiosmtpd is needed";
    SetSettingI32(Record(), SettingsField::smtpPort, oldServer.port());
    SetSettingU8(Record(), SettingsField::phoneDigits, 11);
    world.settings.GetDisplaySettings().displayMode = 1;  // the alarms of a period: the grid shows 2019
    world.settings.GetDisplaySettings().periodCode = 6;
    world.settings.GetDisplaySettings().nDays = 2000;
    world.settings.GetDisplaySettings().downloadOption = 1;
    SaveSettings();
    CMainFrame& frame = world.MakeFrame();
    frame.RequestPortStart();
    // The port start-up runs on timer seconds; up to 40 are ticked, and the assert after the loop
    // catches a start-up that never reached running.
    for (int i = 0; i < 40 && frame.PortStartState() != PortStart::kRunning; ++i) world.Second();
    ASSERT_EQ(frame.PortStartState(), PortStart::kRunning);
    commands = new CAppCommands(
        {frame, world.settings, world.texts, world.users, library, launcher, boxes, "/bin/sh"});
  }

  // The advanced dialog writes these to molvey.cfg and Korvane.cfg.
  void ChangeInAdvancedConfiguration(int serverPort) {
    const std::string newLong = world.dir / "NEWLONG";
    const std::string newKeys = world.dir / "NEWKEYS";
    // Captured by value because the stored change outlives this call; it edits a separate settings
    // object over the same files, so the running program sees the change only by reloading them.
    library.change = [=](CAppSettings& passed) {
      CAppSettings edit(passed.Environment());
      edit.SetDefaultSettings();
      edit.ResetDisplaySettings();
      SettingsRecord& r = edit.GetRecord();
      SetSettingText(r, ForwardFolder(0), newLong);
      SetSettingText(r, ForwardFolder(2), newKeys);
      SetSettingI32(r, SettingsField::smtpPort, serverPort);
      SetSettingU8(r, SettingsField::phoneDigits, 9);
      edit.GetDisplaySettings().downloadOption = 2;
      edit.GetDisplaySettings().downloadSeconds = 3600;
      edit.LoadSettings(1);
      edit.LoadSaveDisplaySettings(1);
    };
    // The menu action goes through CAppCommands to the library's change, then to the in-place
    // reload the tests check.
    world.frame->Menus().Action(CommandId::kAdvancedConfiguration)->trigger();
  }

  SmtpTestServer oldServer;
  RecordingLauncher launcher;
  CAppCommands* commands = nullptr;  // owned by the frame
};

TEST_F(ConfigurationInPlace, TheNextAlarmFollowsTheNewForwardingMailRequestsAndDates) {
  const std::string data = world.dir / "DATA";
  EXPECT_EQ(EnterReport("09:07"), 1);
  ASSERT_TRUE(Core().MailOutbox().WaitIdle(std::chrono::seconds(30)));
  EXPECT_TRUE(fs::exists(world.dir / "OLDLONG/AB12345-1-190305-090700.txt"));
  EXPECT_TRUE(fs::exists(world.dir / "OLDKEYS/XJAB12345-AI1-20190305-090700.ZLA"));
  EXPECT_EQ(oldServer.Messages().size(), 1u);
  EXPECT_EQ(Requests(data), (std::vector<std::string>{"T0", "A0"}));

  SmtpTestServer server;
  ASSERT_NE(server.port(), 0);
  // Changed before the reload, so only alarms taken after it follow the new date order.
  localeDate = "%Y-%m-%d";  // the computer's date order changed too: a reload takes it
  ChangeInAdvancedConfiguration(server.port());
  EXPECT_TRUE(boxes.shown.empty()) << "no restart is asked";
  EXPECT_FALSE(commands->TakeRestart());

  EXPECT_EQ(EnterReport("09:08"), 1);
  ASSERT_TRUE(Core().MailOutbox().WaitIdle(std::chrono::seconds(30)));
  EXPECT_TRUE(fs::exists(world.dir / "NEWLONG/AB12345-1-190305-090800.txt")) << "the new long-text folder is made";
  EXPECT_FALSE(fs::exists(world.dir / "OLDLONG/AB12345-1-190305-090800.txt"));
  EXPECT_TRUE(fs::exists(world.dir / "NEWKEYS/XJAB12345-AI1-20190305-090800.ZLA"));
  EXPECT_NE(FileText(world.dir / "NEWLONG/AB12345-1-190305-090800.txt").find("2019/03/05  09:08:00"), std::string::npos)
      << "the new date order";
  const std::vector<ReceivedMail> mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u) << "the new mail server";
  EXPECT_EQ(mails[0].rcptTo, "duty@example.test");
  EXPECT_EQ(oldServer.Messages().size(), 1u);
  // The first alarm's pair stays; the new pair ends with the manual download of downloadSeconds
  // 3600, written as "M3600".
  EXPECT_EQ(Requests(data), (std::vector<std::string>{"T0", "A0", "T0", "M3600"}))
      << "the SMS text differs by its time; the download is now a manual file of an hour";
  EXPECT_EQ(StoredSites(data + "/alarmin.adt"), (std::vector<std::string>{kSite, kSite}));

  EXPECT_NE(GridText(1, 5).find("2019/03/05"), std::string::npos) << "the grid shows the new date order";
  EXPECT_TRUE(world.frame->Panes().PaneText(CFrameStatusBar::kClockPane).startsWith(QStringLiteral(" 2023/11/14")));
}

TEST_F(ConfigurationInPlace, AStoredMessageIsMatchedWithTheNewCountOfPhoneDigits) {
  const std::string data = world.dir / "DATA";
  // Under 11 digits the sender's last 11, 47700900123, differ from the site's 07700900123, so the
  // payload's own id is stored; under 9 both end in 700900123 and kSite is stored.
  WriteFile(data + "/msgstore.sms", QueueFile({{0, SiteMessage(1)}}));
  Core().MessageStore().Force();
  world.Second();
  EXPECT_EQ(StoredSites(data + "/alarmin.adt"), std::vector<std::string>{"ZZ99999"}) << "11 digits: no site matches";

  ChangeInAdvancedConfiguration(oldServer.port());
  WriteFile(data + "/msgstore.sms", QueueFile({{0, SiteMessage(2)}}));
  Core().MessageStore().Force();
  world.Second();
  EXPECT_EQ(StoredSites(data + "/alarmin.adt"), (std::vector<std::string>{"ZZ99999", kSite}))
      << "9 digits: the sender is the site's phone";
}

// The site database's editor holds its index, or is writing it again, while the settings are read
// after a configuration change: the ids of the next alarms still split where the database says,
// not at the read's defaults.
enum class IndexNow { kCutShort, kHeld };
// Gives the parameter readable names in gtest output and in the instantiated test names.
const char* NameOf(IndexNow now) { return now == IndexNow::kCutShort ? "CutShort" : "Held"; }
void PrintTo(IndexNow now, std::ostream* os) { *os << NameOf(now); }

class SiteIdWidthsOverAReload : public ConfigurationInPlace, public ::testing::WithParamInterface<IndexNow> {
 protected:
  // A report of the short id "AB123": 5/2 stores it as "AB123__", the defaults 4/3 as "AB12__3".
  int EnterShortIdReport(const std::string& alarmTime) {
    // A five-character id: with widths 5/2 it is stored padded as "AB123__", while a 4/3 split
    // would give "AB12__3".
    const std::string report = CrLf({"CONNECT 9600", "ZNK1 ALARM REPORT 14:30    05/03/19", "DUAL IDENT =AB123,X",
                                     "ALARM = " + alarmTime, "1 LOWER ALARM", "NO CARRIER"});
    return Core().ParseReport(0, world.dir / "coma0000.tmp", report);
  }
};

TEST_P(SiteIdWidthsOverAReload, StayWhileTheIndexCannotBeRead) {
  const std::string data = world.dir / "DATA";
  CSiteDatabaseWriter writer(data, "loggerdb");
  // Writes the index with a first part of 5 and a second of 2, which the first reload reads and
  // the asserts below confirm.
  writer.SetWidths(5, 2);
  ASSERT_TRUE(writer.Write());
  ChangeInAdvancedConfiguration(oldServer.port());
  ASSERT_EQ(world.settings.GetSiteIdPart1Width(), 5);
  EXPECT_EQ(EnterShortIdReport("09:07"), 1);

  const std::string index = data + "/loggerdb.idx";
  std::unique_ptr<HeldFile> held;
  if (GetParam() == IndexNow::kCutShort) {
    // Cut to 60 bytes, the index cannot be read whole; the other case keeps it whole but locked,
    // and either way the reload must keep the widths it already has.
    fs::resize_file(index, 60);
  } else {
    held = std::make_unique<HeldFile>(index, HeldFile::Hold::kExclusive);
    ASSERT_TRUE(held->Ok());
  }
  ChangeInAdvancedConfiguration(oldServer.port());
  EXPECT_EQ(world.settings.GetSiteIdPart1Width(), 5);
  EXPECT_EQ(world.settings.GetSiteIdPart2Width(), 2);
  EXPECT_EQ(EnterShortIdReport("09:08"), 1);
  // Both the alarm before and the alarm after the unreadable reload split at 5/2.
  EXPECT_EQ(StoredSites(data + "/alarmin.adt"), (std::vector<std::string>{"AB123__", "AB123__"}));
  const std::string exchange = FileText(data + "/gisxport/alarm.occ");
  EXPECT_EQ(exchange.find("AB12__3"), std::string::npos) << "the exchange file splits the id the same way";
}

INSTANTIATE_TEST_SUITE_P(Index, SiteIdWidthsOverAReload, ::testing::Values(IndexNow::kCutShort, IndexNow::kHeld),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

}  // namespace
}  // namespace korv
