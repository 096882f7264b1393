// The steps that follow a stored alarm (forwarded SMS and file, e-mail, data-download request,
// exchange record) when their files are held by another program, their folders are missing, their
// site cannot be read for a moment, the data folder changes or the program closes with e-mails
// unsent: each step waits, costs a quick try a second, is logged once, and is done exactly once
// when it can be. The waits that could never end do end: a site the database cannot give for a
// minute, and a name a forward folder refuses at every try, each logged with the alarm.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "app/core/AlarmCore.h"
#include "app/core/OccurrenceFile.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "app/support/HeldFile.h"
#include "app/support/RequestedWaits.h"
#include "app/support/SiteOutages.h"
#include "platform/support/SmtpTestServer.h"
#include "store/exports/PhoneBook.h"
#include "store/support/ByteFiles.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kWaitLine = "steps that follow stored alarms wait";

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

PayloadTime TimeOf(int i) { return {i % 60, 10, 1, 2, 24}; }
std::string CodedLineOf(int i) { return "ALARM " + PayloadText(PayloadBytes("AB12345", 1, 4, TimeOf(i), 0)); }

class FollowUpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rule 0: an SMS and a file of the long text.
    world.WriteForwardingSite();
    settings = world.Settings();
    settings.downloadOption = 2;  // a manual file request for every alarm
    settings.downloadSeconds = 600;
  }
  CAlarmCore& Core() {
    if (!core) core = std::make_unique<CAlarmCore>(settings, world.texts, window);
    return *core;
  }
  void WalkUntilNoStepIsLeft() { SecondsUntilNothingIsLeft(Core()); }
  // Timer seconds, at most the given count, until no step is left: a bound counted in seconds of
  // the program, not of the machine.
  bool NoStepLeftWithinSeconds(int seconds) {
    for (int second = 0; second < seconds && Core().Journal().Count() != 0; ++second) Core().WalkMessageStore();
    return Core().Journal().Count() == 0;
  }
  void EnterAlarms(int first, int count) {
    std::vector<std::string> lines;
    for (int i = first; i < first + count; ++i) lines.push_back(CodedLineOf(i));
    ASSERT_EQ(Core().ParseAlarmLines(0, world.CaptureFile(CrLf(lines))), count);
  }
  std::string ErrorLog() const {
    const auto b = ReadBytes(world.dir / "FileErrors.txt");
    return std::string(b.begin(), b.end());
  }
  std::string Exchange() const { return world.Data("gisxport/alarm.occ"); }
  std::vector<std::string> SitesOfStoredAlarms() {
    std::vector<std::string> sites;
    for (AlarmListNode* n = Core().GetAlarmList().First(); n; n = Core().GetAlarmList().Next()) {
      sites.push_back(AlarmSiteId(n->alarm));
    }
    return sites;
  }
  std::string Requests() const { return world.Data("allusers/remoterequest.001"); }
  // Two alarms noted, waiting for the store that another program holds (until the hold goes).
  std::unique_ptr<HeldFile> TwoAlarmsWaitForAHeldStore() {
    auto held = std::make_unique<HeldFile>(world.Data("alarmin.adt"), HeldFile::Hold::kExclusive);
    EXPECT_TRUE(held->Ok());
    EnterAlarms(0, 2);
    EXPECT_EQ(Core().Journal().Count(JournalState::kWaiting), 2u);
    return held;
  }
  // The settings of another data folder, a copy of the world's.
  AlarmCoreSettings OtherFolder() const {
    const std::string other = world.dir / "OTHER";
    fs::copy(world.data, other, fs::copy_options::recursive);
    AlarmCoreSettings moved = settings;
    moved.list.dataFolder = moved.sites.dataFolder = moved.forward.dataFolder = other;
    moved.forward.folders = {other + "/ASCII", other + "/CODE", other + "/SLA"};
    return moved;
  }

  // Every stored alarm with its SMS, its file and its exchange record once, the download request
  // of its site merged into one as the call program's rule says, and no step left.
  void ExpectEveryStepOnce(std::size_t alarms) {
    const auto stored = StoredAlarmKeys(world.Data("alarmin.adt"));
    EXPECT_EQ(stored.size(), alarms);
    EXPECT_TRUE(EachOnce(stored));
    const auto exchanged = ExchangedAlarms(Exchange());
    EXPECT_EQ(exchanged.size(), alarms);
    EXPECT_TRUE(EachOnce(exchanged));
    EXPECT_EQ(RequestsOfKind(Requests(), 'T').size(), alarms);
    EXPECT_EQ(RequestsOfKind(Requests(), 'M').size(), 1u) << "one site: its downloads are one job";
    EXPECT_EQ(FilesIn(world.Data("ASCII")), alarms);
    EXPECT_EQ(Core().Journal().Count(), 0u) << "no step is left";
  }

  AlarmWorld world;
  AlarmCoreSettings settings;
  FakeAlarmWindow window;
  std::unique_ptr<CAlarmCore> core;
};

// ---- a file held by another program --------------------------------------------------------------

struct HoldCase {
  const char* name;
  const char* file;  // below the data folder
  HeldFile::Hold hold;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

const HoldCase kHoldCases[] = {
    {"ExchangeReadByAnotherProgram", "gisxport/alarm.occ", HeldFile::Hold::kShared},
    {"ExchangeHeldExclusively", "gisxport/alarm.occ", HeldFile::Hold::kExclusive},
    {"RequestsReadByAnotherProgram", "allusers/remoterequest.001", HeldFile::Hold::kShared},
    {"RequestsHeldExclusively", "allusers/remoterequest.001", HeldFile::Hold::kExclusive},
};

class HeldFileTest : public FollowUpsTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HeldFileTest, CostsAQuickTryASecondAndEveryStepFollowsOnceTheHoldEnds) {
  Core();  // the exchange folder is made at the start
  const std::string path = world.Data(GetParam().file);
  HeldFile held(path, GetParam().hold);
  ASSERT_TRUE(held.Ok());

  // A held file cost 5 s (readers) or 30 s (an exclusive hold) an alarm in waits between tries;
  // a quick try does not wait at all.
  const RequestedWaits waits;
  EnterAlarms(0, 3);
  for (int second = 0; second < 5; ++second) Core().WalkMessageStore();
  EXPECT_EQ(waits.Total().count(), 0);
  EXPECT_EQ(StoredAlarmKeys(world.Data("alarmin.adt")).size(), 3u) << "the alarms are stored all the same";
  EXPECT_EQ(Core().Journal().Count(JournalState::kStored), 3u) << "each waits with its steps left";
  EXPECT_EQ(CountOf(ErrorLog(), path + ": " + kWaitLine), 1) << "logged once for the outage: " << ErrorLog();

  held.Release();
  WalkUntilNoStepIsLeft();
  ExpectEveryStepOnce(3);
  EnterAlarms(3, 1);
  ExpectEveryStepOnce(4);
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldFileTest, ::testing::ValuesIn(kHoldCases),
                         [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

// ---- folders a step needs --------------------------------------------------------------------

struct FolderCase {
  const char* name;
  const char* folder;  // below the data folder
  bool blocked;        // a file stands in its place: no folder can be made there
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

const FolderCase kFolderCases[] = {
    {"ExchangeFolderBlocked", "gisxport", true},
    {"ForwardFolderBlocked", "ASCII", true},
    // The call program's folder belongs to its installation: it is never made here.
    {"RequestFolderRemoved", "allusers", false},
};

class MissingFolderTest : public FollowUpsTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(MissingFolderTest, StepsWaitForTheFolderAndFollowOnceItCanBeWritten) {
  const std::string folder = world.Data(GetParam().folder);
  fs::remove_all(folder);
  if (GetParam().blocked) WriteBytes(folder, {'x'});
  EnterAlarms(0, 2);
  Core().WalkMessageStore();
  EXPECT_EQ(Core().Journal().Count(JournalState::kStored), 2u);
  EXPECT_EQ(CountOf(ErrorLog(), kWaitLine), 1) << ErrorLog();

  fs::remove(folder);
  if (!GetParam().blocked) fs::create_directories(folder);
  WalkUntilNoStepIsLeft();
  ExpectEveryStepOnce(2);
}

INSTANTIATE_TEST_SUITE_P(Folders, MissingFolderTest, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// The exchange folder was made only at the start: a folder removed later (or that could not be
// made then) is made for the next record.
TEST_F(FollowUpsTest, TheExchangeFolderIsMadeAgainForTheNextRecord) {
  Core();
  fs::remove_all(world.Data("gisxport"));
  EnterAlarms(0, 1);
  ExpectEveryStepOnce(1);
  EXPECT_EQ(CountOf(ErrorLog(), kWaitLine), 0) << ErrorLog();
}

// ---- a forward folder that refuses a name ---------------------------------------------------------

// A forward folder on a FAT drive or a Windows share, as the file layer sees it: it makes no links
// (EPERM), and answers error to every file made under a name other than a temporary's.
class RefusingFolder {
 public:
  RefusingFolder(std::string folder, int error) : folder_(std::move(folder) + "/"), error_(error), saved_(FileCalls()) {
    FileCalls().linkOpen = [this](int fd, const char* made) {
      return Refused(made, EPERM) ? -1 : saved_.linkOpen(fd, made);
    };
    FileCalls().link = [this](const char* from, const char* made) {
      return Refused(made, EPERM) ? -1 : saved_.link(from, made);
    };
    FileCalls().open = [this](const char* path, int flags, mode_t mode) {
      const bool temporary = std::string_view(path).find("/.korv-") != std::string_view::npos;
      return !temporary && Refused(path, error_) ? -1 : saved_.open(path, flags, mode);
    };
  }
  ~RefusingFolder() { End(); }
  RefusingFolder(const RefusingFolder&) = delete;
  RefusingFolder& operator=(const RefusingFolder&) = delete;

  void End() {
    if (ended_) return;
    FileCalls() = saved_;
    ended_ = true;
  }

 private:
  bool Refused(std::string_view path, int error) const {
    if (!path.starts_with(folder_)) return false;
    errno = error;
    return true;
  }

  std::string folder_;
  int error_;
  FileSystemCalls saved_;
  bool ended_ = false;
};

struct RefusedNameCase {
  const char* name;
  const char* site;  // its id is part of the forwarded file's name
  int error;         // what the folder answers when the file is made under its name
  bool forGood;
};

void PrintTo(const RefusedNameCase& c, std::ostream* os) { *os << c.name; }

const RefusedNameCase kRefusedNameCases[] = {
    {"ColonOnAWindowsShare", "AB:2345", EPERM, true},
    {"StarOnAFatDrive", "AB*2345", EINVAL, true},
    {"Windows1252LetterOnAShare", "AB\xC5" "2345", EILSEQ, true},
    {"NoSuchFileOnAShare", "AB12345", ENOENT, true},  // the system's client for a share maps a refusal so
    {"DiskFull", "AB12345", ENOSPC, false},
    {"NameInUseOnAShareForAMoment", "AB12345", EBUSY, false},
    {"AccessDeniedForAMoment", "AB12345", EACCES, false},
};

class RefusedNameTest : public FollowUpsTest, public ::testing::WithParamInterface<RefusedNameCase> {
 protected:
  void SetUp() override {
    world.AddSite(GetParam().site, "Reservoir inlet", "07700900123", {{true, 0, false, 0, true}});
    world.WriteSites();
    world.WriteContacts({{"07700111222", "Duty", "duty@example.test"}});
    settings = world.Settings();
    fs::create_directories(world.Data("ASCII"));
  }
  void EnterAlarm() {
    const std::string line = "ALARM " + PayloadText(PayloadBytes(GetParam().site, 1, 4, TimeOf(0), 0));
    ASSERT_EQ(Core().ParseAlarmLines(0, world.CaptureFile(CrLf({line}))), 1);
  }
};

// Refused for good (a character the folder's file system cannot hold), the name is told once with
// the alarm and the step ends, its other steps done; refused for the moment, the step waits and
// its file is written once the folder takes it.
TEST_P(RefusedNameTest, ForGoodTheStepEndsToldOnceForTheMomentItWaits) {
  const std::string refusedLine = "the folder refuses this name at every try";
  RefusingFolder folder(world.Data("ASCII"), GetParam().error);
  EnterAlarm();
  for (int second = 0; second < 3; ++second) Core().WalkMessageStore();
  EXPECT_EQ(FilesIn(world.Data("ASCII")), 0u);
  EXPECT_EQ(RequestsOfKind(Requests(), 'T').size(), 1u) << "the SMS goes in any case";
  if (GetParam().forGood) {
    EXPECT_EQ(Core().Journal().Count(), 0u) << "the step ended";
    EXPECT_EQ(CountOf(ErrorLog(), refusedLine), 1) << ErrorLog();
    EXPECT_EQ(CountOf(ErrorLog(), world.Data("ASCII/") + GetParam().site + "-"), 1) << "the name: " << ErrorLog();
    EXPECT_EQ(CountOf(ErrorLog(), std::string("the alarm of ") + GetParam().site + " at 01/02/24 10:00:00"), 1)
        << ErrorLog();
    EXPECT_EQ(CountOf(ErrorLog(), kWaitLine), 0) << ErrorLog();
    return;
  }
  EXPECT_EQ(Core().Journal().Count(JournalState::kStored), 1u) << "the file waits";
  EXPECT_EQ(CountOf(ErrorLog(), refusedLine), 0) << ErrorLog();
  EXPECT_EQ(CountOf(ErrorLog(), kWaitLine), 1) << ErrorLog();
  folder.End();
  WalkUntilNoStepIsLeft();
  EXPECT_EQ(FilesIn(world.Data("ASCII")), 1u);
  EXPECT_EQ(Core().Journal().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedNameTest, ::testing::ValuesIn(kRefusedNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the site database cannot be read for a moment ------------------------------------------------

constexpr const char* kSiteWaitLine = "cannot be read now; the steps of stored alarms wait for their sites";

class SiteOutageTest : public FollowUpsTest, public ::testing::WithParamInterface<SiteOutageCase> {
 protected:
  std::unique_ptr<SiteOutage> BeginOutage() {
    return GetParam().begin(world.data, SiteRecordMiddle(world.sites, world.data, "AB12345"));
  }
  std::size_t SmsRequests() const { return fs::exists(Requests()) ? RequestsOfKind(Requests(), 'T').size() : 0; }
};

// "Cannot be read" is not "unknown site": the alarms are stored and shown, their steps wait
// unplanned (the site says which there are), and once the site can be read each follows once.
TEST_P(SiteOutageTest, AlarmsEnteredDuringItAreStoredAndEveryStepFollowsOnceAfter) {
  Core();
  {
    const std::unique_ptr<SiteOutage> outage = BeginOutage();
    EnterAlarms(0, 3);
    for (int second = 0; second < 3; ++second) Core().WalkMessageStore();
    EXPECT_EQ(StoredAlarmKeys(world.Data("alarmin.adt")).size(), 3u);
    EXPECT_EQ(Core().Journal().Count(JournalState::kStored), 3u) << "each waits with its steps";
    EXPECT_EQ(SmsRequests(), 0u);
    EXPECT_EQ(FilesIn(world.Data("ASCII")), 0u);
    EXPECT_EQ(CountOf(ErrorLog(), kSiteWaitLine), 1) << "logged once for the outage: " << ErrorLog();
  }
  WalkUntilNoStepIsLeft();
  ExpectEveryStepOnce(3);
}

// Steps planned with their site wait for a held request file; when the hold ends the site cannot
// be read: they wait for it too, and are done once it can.
TEST_P(SiteOutageTest, StepsWaitingForAHeldFileWaitForTheSiteAsWellAndFollowOnce) {
  Core();
  HeldFile held(Requests(), HeldFile::Hold::kExclusive);
  ASSERT_TRUE(held.Ok());
  EnterAlarms(0, 2);
  Core().WalkMessageStore();
  {
    const std::unique_ptr<SiteOutage> outage = BeginOutage();
    held.Release();
    for (int second = 0; second < 3; ++second) Core().WalkMessageStore();
    EXPECT_EQ(SmsRequests(), 0u) << "no step is marked done without its site";
    EXPECT_EQ(Core().Journal().Count(JournalState::kStored), 2u);
  }
  WalkUntilNoStepIsLeft();
  ExpectEveryStepOnce(2);
}

INSTANTIATE_TEST_SUITE_P(Outages, SiteOutageTest, ::testing::ValuesIn(kSiteOutages),
                         [](const ::testing::TestParamInfo<SiteOutageCase>& info) { return std::string(info.param.name); });

// ---- the site database cannot give a site for good ------------------------------------------------

constexpr const char* kUnknownSiteLine = "the alarm goes on as one of an unknown site";

// The site descriptions of the exchange file's records.
std::vector<std::string> ExchangedDescriptions(const std::string& path) {
  std::vector<std::string> descriptions;
  ScanOccurrences(ReadBytes(path), [&](const OccurrenceSlot& slot) {
    descriptions.push_back(
        ReadFixedText(slot.body, OccurrenceField::siteDescription, OccurrenceField::siteDescriptionSize));
    return true;
  });
  return descriptions;
}

void RemoveSiteDatabase(const AlarmWorld& world) {
  for (const auto& e : fs::directory_iterator(world.data)) {
    if (e.path().filename().string().starts_with("loggerdb")) fs::remove(e.path());
  }
}

// What keeps the site AB12345 from being read for the rest of the test.
struct LastingOutageCase {
  const char* name;
  std::function<std::unique_ptr<SiteOutage>(const AlarmWorld& world)> begin;
};

void PrintTo(const LastingOutageCase& c, std::ostream* os) { *os << c.name; }

const LastingOutageCase kLastingOutages[] = {
    {"DatabaseMissing",
     [](const AlarmWorld& world) -> std::unique_ptr<SiteOutage> {
       RemoveSiteDatabase(world);
       return nullptr;
     }},
    {"DataFileNumberOutOfRange",
     [](const AlarmWorld& world) -> std::unique_ptr<SiteOutage> {
       CSiteDatabase database(world.sites);
       database.OpenLoggerDatabase(world.data, false);
       const std::int64_t entry = database.FindEntry("AB12345");
       database.Close();
       EXPECT_GE(entry, 0);
       std::vector<std::uint8_t> index = ReadBytes(world.Data("loggerdb.idx"));
       WriteI16(index, static_cast<std::size_t>(entry) + SiteIndexEntry::dataFileNumber, kMaxDataFileNumber + 1);
       WriteBytes(world.Data("loggerdb.idx"), index);
       return nullptr;
     }},
    {"RecordCheckNeverMatches",
     [](const AlarmWorld& world) -> std::unique_ptr<SiteOutage> {
       return std::make_unique<RecordRewrittenOutage>(world.Data("loggerdb.000"),
                                                      SiteRecordMiddle(world.sites, world.data, "AB12345"));
     }},
};

class LastingSiteOutageTest : public FollowUpsTest, public ::testing::WithParamInterface<LastingOutageCase> {
 protected:
  std::size_t SmsRequests() const { return fs::exists(Requests()) ? RequestsOfKind(Requests(), 'T').size() : 0; }
};

// A minute of seconds, then each alarm goes on as one of an unknown site: its exchange record is
// written (without a description), nothing is forwarded or requested, and it is logged.
TEST_P(LastingSiteOutageTest, AlarmsWaitAMinuteThenGoOnAsOnesOfAnUnknownSite) {
  Core();
  const std::unique_ptr<SiteOutage> outage = GetParam().begin(world);
  EnterAlarms(0, 2);
  for (int second = 1; second < CAlarmFollowUps::kSiteWaitSeconds; ++second) Core().WalkMessageStore();
  EXPECT_EQ(Core().Journal().Count(JournalState::kStored), 2u) << "a minute is not over";
  EXPECT_TRUE(ExchangedAlarms(Exchange()).empty());

  EXPECT_TRUE(NoStepLeftWithinSeconds(CAlarmFollowUps::kSiteWaitSeconds)) << "no end after two minutes";
  EXPECT_EQ(StoredAlarmKeys(world.Data("alarmin.adt")).size(), 2u);
  EXPECT_EQ(ExchangedAlarms(Exchange()).size(), 2u);
  EXPECT_EQ(ExchangedDescriptions(Exchange()), std::vector<std::string>(2, "")) << "unknown sites";
  EXPECT_EQ(SmsRequests(), 0u);
  EXPECT_FALSE(fs::exists(Requests()) && !RequestsOfKind(Requests(), 'M').empty()) << "no download asked for";
  EXPECT_EQ(FilesIn(world.Data("ASCII")), 0u);
  EXPECT_EQ(CountOf(ErrorLog(), kSiteWaitLine), 1) << ErrorLog();
  EXPECT_EQ(CountOf(ErrorLog(), kUnknownSiteLine), 2) << "once an alarm: " << ErrorLog();
  EXPECT_EQ(CountOf(ErrorLog(), "the alarm of AB12345 at 01/02/24 10:00:00"), 1) << ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(Outages, LastingSiteOutageTest, ::testing::ValuesIn(kLastingOutages),
                         [](const auto& info) { return std::string(info.param.name); });

// Steps planned with their site that still wait when the database goes for good end a minute later:
// the sends are dropped, the alarm's other steps were done.
TEST_F(FollowUpsTest, StepsLeftWhenTheDatabaseGoesForGoodEndAMinuteLater) {
  Core();
  HeldFile held(Requests(), HeldFile::Hold::kExclusive);
  ASSERT_TRUE(held.Ok());
  EnterAlarms(0, 1);  // the SMS and the download wait for the request file
  Core().WalkMessageStore();
  RemoveSiteDatabase(world);
  held.Release();
  for (int second = 0; second < CAlarmFollowUps::kSiteWaitSeconds; ++second) Core().WalkMessageStore();
  EXPECT_EQ(Core().Journal().Count(JournalState::kStored), 1u) << "a minute is not over";
  EXPECT_TRUE(NoStepLeftWithinSeconds(CAlarmFollowUps::kSiteWaitSeconds)) << "no end after two minutes";
  EXPECT_TRUE(RequestsOfKind(Requests(), 'T').empty());
  EXPECT_EQ(ExchangedDescriptions(Exchange()), std::vector<std::string>{"Reservoir inlet"}) << "done at its entry";
  EXPECT_EQ(FilesIn(world.Data("ASCII")), 1u);
  EXPECT_EQ(CountOf(ErrorLog(), kUnknownSiteLine), 1) << ErrorLog();
}

// A stored message's sender may be another site's phone: while the database cannot tell, the
// message waits in the message store; after a minute of seconds it goes with the id it carries.
TEST_F(FollowUpsTest, AStoredMessageWaitsForItsSenderWhileTheDatabaseCannotBeRead) {
  const auto Message = [](int minute) {
    return MessageRecord("+447700900123", "16:4" + std::to_string(minute) + " " +
                                              PayloadText(PayloadBytes("ZZ99999", 1, 6, {7, 9, 14, 11, 23}, 0)));
  };
  Core();
  auto held = std::make_unique<IndexHeldOutage>(world.data);
  WriteBytes(world.Data("msgstore.sms"), QueueFile({{0, Message(1)}}));
  for (int second = 0; second < 3; ++second) EXPECT_EQ(Core().WalkMessageStore(), 0);
  EXPECT_TRUE(StoredAlarmKeys(world.Data("alarmin.adt")).empty()) << "the message waits unstored";
  held.reset();
  EXPECT_EQ(Core().WalkMessageStore(), 1);
  EXPECT_EQ(SitesOfStoredAlarms(), std::vector<std::string>{"AB12345"}) << "the sender's site";

  held = std::make_unique<IndexHeldOutage>(world.data);
  WriteBytes(world.Data("msgstore.sms"), QueueFile({{0, Message(2)}}));
  int taken = 0;
  int seconds = 0;
  for (; taken == 0 && seconds < 100; ++seconds) taken = Core().WalkMessageStore();
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(seconds, 61) << "a minute of seconds, then the id the message carries";
  EXPECT_EQ(SitesOfStoredAlarms(), (std::vector<std::string>{"AB12345", "ZZ99999"}));
  EXPECT_EQ(CountOf(ErrorLog(), "stored messages go with the site ids they carry"), 1) << ErrorLog();
}

// ---- the data folder changed while steps wait ------------------------------------------------------

// The old folder's stored alarms keep their steps in the old folder: their exchange records and
// requests go there once its exchange file is free, never into the new folder, and the new
// folder's alarm takes its own road at once.
TEST_F(FollowUpsTest, StepsLeftWhenTheDataFolderChangesAreDoneInTheirOwnFolder) {
  const std::string other = world.dir / "OTHER";
  fs::copy(world.data, other, fs::copy_options::recursive);
  Core();
  HeldFile held(Exchange(), HeldFile::Hold::kExclusive);
  ASSERT_TRUE(held.Ok());
  EnterAlarms(0, 2);
  ASSERT_EQ(Core().Journal().Count(JournalState::kStored), 2u);

  AlarmCoreSettings moved = settings;
  moved.list.dataFolder = moved.sites.dataFolder = moved.forward.dataFolder = other;
  Core().TakeSettings(moved);
  Core().SetAlarmList(Core().NewAlarmList());  // the frame's reload
  EXPECT_EQ(Core().Journal().Count(), 0u) << "the new folder's journal holds none of the old folder's alarms";
  EXPECT_EQ(Core().EarlierFolderRoads(), 1u);
  EnterAlarms(2, 1);
  EXPECT_EQ(ExchangedAlarms(other + "/gisxport/alarm.occ").size(), 1u);

  held.Release();
  WalkUntilNoStepIsLeft();
  EXPECT_EQ(Core().EarlierFolderRoads(), 0u) << "its steps done, the old folder's road is gone";
  EXPECT_EQ(ExchangedAlarms(Exchange()).size(), 2u);
  EXPECT_EQ(RequestsOfKind(Requests(), 'T').size(), 2u);
  EXPECT_EQ(ExchangedAlarms(other + "/gisxport/alarm.occ").size(), 1u) << "nothing of the old folder's alarms";
  EXPECT_EQ(RequestsOfKind(other + "/allusers/remoterequest.001", 'T').size(), 1u);
}

// Alarms that wait for the store move to the new folder's journal only once they are forced to
// disk there: while the disk refuses, they stay noted in the old folder's journal (a power cut
// loses neither), and move, to be stored in the new folder, once it forces again.
TEST_F(FollowUpsTest, WaitingAlarmsLeaveTheOldJournalOnlyOnceTheNewOneHasThemOnDisk) {
  const AlarmCoreSettings moved = OtherFolder();
  const std::string other = moved.list.dataFolder;
  const auto held = TwoAlarmsWaitForAHeldStore();

  const auto saved = FileCalls().fdatasync;
  FileCalls().fdatasync = [](int) {
    errno = EIO;
    return -1;
  };
  Core().TakeSettings(moved);
  Core().SetAlarmList(Core().NewAlarmList());  // the frame's reload
  EXPECT_EQ(Core().Journal().Count(), 0u) << "nothing the new journal could not force";
  EXPECT_EQ(Core().EarlierFolderRoads(), 1u) << "the alarms wait in the old folder's journal";

  FileCalls().fdatasync = saved;
  WalkUntilNoStepIsLeft();
  EXPECT_EQ(Core().EarlierFolderRoads(), 0u);
  EXPECT_EQ(StoredAlarmKeys(other + "/alarmin.adt").size(), 2u) << "stored in the folder in force";
  EXPECT_EQ(fs::file_size(world.Data("alarmin.adt")), 0u);
}

// Alarms that wait for the store never move into a journal kept in memory only (the new folder's
// journal file could not be made): they stay on disk in the old folder's journal, logged, and the
// next start on the old folder enters them there.
TEST_F(FollowUpsTest, WaitingAlarmsNeverMoveIntoAJournalKeptInMemoryOnly) {
  const AlarmCoreSettings moved = OtherFolder();
  const std::string other = moved.list.dataFolder;
  {
    const auto held = TwoAlarmsWaitForAHeldStore();
    const auto saved = FileCalls().open;
    FileCalls().open = [saved](const char* path, int flags, mode_t mode) {
      if (std::string_view(path).find("alarmin-") != std::string_view::npos && (flags & O_CREAT) != 0) {
        errno = ENOSPC;
        return -1;
      }
      return saved(path, flags, mode);
    };
    Core().TakeSettings(moved);
    FileCalls().open = saved;
    Core().SetAlarmList(Core().NewAlarmList());  // the frame's reload
    EXPECT_TRUE(Core().Journal().FilePath().empty()) << "the new folder's journal is kept in memory";
    for (int second = 0; second < 3; ++second) Core().WalkMessageStore();
    EXPECT_EQ(Core().Journal().Count(), 0u);
    EXPECT_EQ(Core().EarlierFolderRoads(), 1u) << "the alarms wait in the old folder's journal";
    EXPECT_TRUE(StoredAlarmKeys(other + "/alarmin.adt").empty());
    EXPECT_EQ(CountOf(ErrorLog(), "the alarms waiting for the store stay in the journal of"), 1) << ErrorLog();
    core.reset();
  }
  WalkUntilNoStepIsLeft();  // the next start, on the old folder
  ExpectEveryStepOnce(2);
}

// An e-mail marked done before the program was killed, while its note still said that the store
// write was under way, is not sent again when the next start cannot read the alarm's site: a
// step's mark stays, whatever the plan finds meanwhile.
TEST_F(FollowUpsTest, AnEmailMarkedBeforeAKillIsNotSentAgainWhileTheSiteCannotBeRead) {
  SmtpTestServer server;
  ASSERT_NE(server.port(), 0) << "python3 -m aiosmtpd is needed";
  world.records.clear();
  world.AddSite("AB12345", "Reservoir inlet", "07700900123", {{false, 0, true, 0, false}});
  world.WriteSites();
  settings.downloadOption = 0;
  settings.forward.mail.port = server.port();
  const pid_t child = ::fork();
  if (child == 0) {
    EnterAlarms(0, 1);
    Core().MailOutbox().WaitIdle(std::chrono::minutes(1));
    ::_exit(0);  // as a kill: the second that forces the steps' marks never comes
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(server.Messages().size(), 1u);
  {
    IndexHeldOutage unreadable(world.data);
    for (int second = 0; second < 3; ++second) Core().WalkMessageStore();
  }
  WalkUntilNoStepIsLeft();
  EXPECT_EQ(Core().Journal().Count(), 0u);
  EXPECT_EQ(StoredAlarmKeys(world.Data("alarmin.adt")).size(), 1u);
  EXPECT_EQ(server.Messages().size(), 1u) << "sent once";
}

// Each folder's road keeps the settings it was planned with until its last step: an SMS and a file
// of the first folder that wait while the program moves to another folder go out with the first
// folder's phone book and into its own forward folder, and its journal is gone once they are done.
TEST_F(FollowUpsTest, StepsOfAnEarlierFolderKeepThatFoldersPhoneBookAndForwardFolder) {
  const std::string other = world.dir / "OTHER";
  fs::copy(world.data, other, fs::copy_options::recursive);
  ASSERT_TRUE(WritePhoneBook(other, {{"07700999888", "Other duty", "other@example.test"}}));
  Core();
  HeldFile held(Requests(), HeldFile::Hold::kExclusive);
  ASSERT_TRUE(held.Ok());
  fs::remove_all(world.Data("ASCII"));
  WriteBytes(world.Data("ASCII"), {'x'});  // no folder can be made there now
  EnterAlarms(0, 1);
  ASSERT_EQ(Core().Journal().Count(JournalState::kStored), 1u);

  AlarmCoreSettings moved = settings;
  moved.list.dataFolder = moved.sites.dataFolder = moved.forward.dataFolder = other;
  moved.forward.folders = {other + "/ASCII", other + "/CODE", other + "/SLA"};
  Core().TakeSettings(moved);
  held.Release();
  fs::remove(world.Data("ASCII"));
  WalkUntilNoStepIsLeft();
  ASSERT_EQ(Core().EarlierFolderRoads(), 0u);

  const auto sms = RequestsOfKind(Requests(), 'T');
  ASSERT_EQ(sms.size(), 1u);
  const std::string request(sms[0].begin(), sms[0].end());
  EXPECT_NE(request.find("07700111222"), std::string::npos) << "the first folder's duty number";
  EXPECT_EQ(request.find("07700999888"), std::string::npos);
  EXPECT_FALSE(fs::exists(other + "/allusers/remoterequest.001"));
  EXPECT_EQ(FilesIn(world.Data("ASCII")), 1u) << "into the first folder's forward folder";
  EXPECT_FALSE(fs::exists(other + "/ASCII"));
  std::size_t journals = 0;
  for (const auto& e : fs::directory_iterator(world.dir.Path())) journals += e.path().extension() == ".jnl" ? 1 : 0;
  EXPECT_EQ(journals, 1u) << "the first folder's journal went with its road";
}

// ---- a journal damaged between two runs ----------------------------------------------------------

// Notes whose checks fail in both copies are not trusted as they read: each alarm is looked for in
// the store. Two stored alarms whose SMS waited and one that waited for the store end with each
// step once.
TEST_F(FollowUpsTest, DamagedNotesAreFinishedFromWhatTheStoreHolds) {
  std::string journal;
  {
    HeldFile requests(Requests(), HeldFile::Hold::kExclusive);
    EnterAlarms(0, 2);
    HeldFile store(world.Data("alarmin.adt"), HeldFile::Hold::kExclusive);
    EnterAlarms(2, 1);
    ASSERT_EQ(Core().Journal().Count(JournalState::kWaiting), 1u);
    journal = Core().Journal().FilePath();
    core.reset();
  }
  auto bytes = ReadBytes(journal);
  for (std::size_t at = kJournalHeaderSize; at + kJournalPlaceSize <= bytes.size(); at += kJournalPlaceSize) {
    if (bytes[at] == 0) continue;
    for (std::size_t copy = 0; copy < 2; ++copy) bytes[at + copy * kJournalCopySize + 100] ^= 0x5A;  // the checks of their store offsets
  }
  WriteBytes(journal, bytes);

  WalkUntilNoStepIsLeft();
  ExpectEveryStepOnce(3);
  EXPECT_EQ(CountOf(ErrorLog(), "3 notes damaged"), 1) << ErrorLog();
}

// ---- e-mails unsent when the program closes ----------------------------------------------------

TEST_F(FollowUpsTest, AnEmailUnsentAtTheCloseGoesOutOnceAfterTheNextStart) {
  world.records.clear();
  world.AddSite("AB12345", "Reservoir inlet", "07700900123", {{false, 0, true, 0, false}});
  world.WriteSites();
  {
    SilentServer silent;
    settings.forward.mail.port = silent.port();
    settings.forward.mailLimits.total = std::chrono::milliseconds(30000);
    EnterAlarms(0, 1);
    core.reset();  // closes while the server says nothing
  }
  SmtpTestServer server;
  ASSERT_NE(server.port(), 0) << "python3 -m aiosmtpd is needed";
  settings.forward.mail.port = server.port();
  Core().WalkMessageStore();
  ASSERT_TRUE(Core().MailOutbox().WaitIdle(std::chrono::seconds(30)));
  Core().WalkMessageStore();
  EXPECT_EQ(server.Messages().size(), 1u);
  EXPECT_EQ(Core().Journal().Count(), 0u);
  Core().WalkMessageStore();
  core.reset();
  EXPECT_EQ(server.Messages().size(), 1u) << "sent once";
}

// A full mail queue refuses new e-mails: their steps wait (logged once) and are posted again at the
// next seconds, never marked done unsent.
TEST_F(FollowUpsTest, AFullMailQueueMakesTheEmailWaitAndPostsItAgain) {
  world.records.clear();
  world.AddSite("AB12345", "Reservoir inlet", "07700900123", {{false, 0, true, 0, false}});
  world.WriteSites();
  SmtpTestServer server;
  ASSERT_NE(server.port(), 0) << "python3 -m aiosmtpd is needed";
  auto silent = std::make_unique<SilentServer>();
  settings.mailQueueLimit = 1;
  settings.forward.mail.port = silent->port();
  settings.forward.mailLimits.total = std::chrono::milliseconds(60000);
  EnterAlarms(0, 3);  // the first e-mail stalls at the silent server; the others find no room
  Core().WalkMessageStore();
  EXPECT_EQ(Core().Journal().Count(), 3u);
  EXPECT_EQ(CountOf(ErrorLog(), "the mail queue is full"), 1) << ErrorLog();

  AlarmCoreSettings fixed = settings;  // the operator points the program at a working server
  fixed.forward.mail.port = server.port();
  Core().TakeSettings(fixed);
  silent.reset();  // the stalled e-mail fails and is given up (it is in emailerror.xml)
  const auto end = Clock::now() + std::chrono::minutes(1);
  do {
    Core().MailOutbox().WaitIdle(std::chrono::seconds(1));
    Core().WalkMessageStore();
  } while (Core().Journal().Count() != 0 && Clock::now() < end);
  EXPECT_EQ(Core().Journal().Count(), 0u);
  EXPECT_EQ(server.Messages().size(), 2u) << "the two refused e-mails were posted again";
  EXPECT_EQ(Core().MailOutbox().Failed(), 1u);
}

// ---- waiting alarms belong to one instance ---------------------------------------------------------

TEST_F(FollowUpsTest, TwoInstancesOnOneWorkingFolderKeepTheirOwnWaitingAlarms) {
  std::vector<std::uint8_t> none;
  WriteBytes(world.Data("alarmin.adt"), none);
  HeldFile store(world.Data("alarmin.adt"), HeldFile::Hold::kExclusive);
  ASSERT_TRUE(store.Ok());
  FakeAlarmWindow otherWindow;
  auto first = std::make_unique<CAlarmCore>(settings, world.texts, window);
  auto second = std::make_unique<CAlarmCore>(settings, world.texts, otherWindow);
  const auto enter = [this](CAlarmCore& c, int from) {
    std::vector<std::string> lines;
    for (int i = from; i < from + 5; ++i) lines.push_back(CodedLineOf(i));
    c.ParseAlarmLines(0, world.CaptureFile(CrLf(lines)));
  };
  enter(*first, 0);
  enter(*second, 5);
  EXPECT_NE(first->Journal().FilePath(), second->Journal().FilePath()) << "a journal each";
  EXPECT_EQ(first->Journal().Count(JournalState::kWaiting), 5u);
  EXPECT_EQ(second->Journal().Count(JournalState::kWaiting), 5u);

  // A third instance started meanwhile takes nothing of the two running ones.
  FakeAlarmWindow thirdWindow;
  auto third = std::make_unique<CAlarmCore>(settings, world.texts, thirdWindow);
  EXPECT_EQ(third->Journal().Count(), 0u);
  third.reset();

  // The first ends with its alarms waiting; the second goes on and leaves them alone.
  first.reset();
  store.Release();
  SecondsUntilNothingIsLeft(*second);
  EXPECT_EQ(StoredAlarmKeys(world.Data("alarmin.adt")).size(), 5u) << "the second stores its own five";
  EXPECT_EQ(second->Journal().Count(), 0u);

  // The first's next start finds its alarms and stores each once.
  WalkUntilNoStepIsLeft();
  const auto stored = StoredAlarmKeys(world.Data("alarmin.adt"));
  EXPECT_EQ(stored.size(), 10u);
  EXPECT_TRUE(EachOnce(stored));
  EXPECT_EQ(ExchangedAlarms(Exchange()).size(), 10u);
  EXPECT_EQ(Core().Journal().Count(), 0u);
}

}  // namespace
}  // namespace korv
