/*
 * Drives CAlarmList against a store file in a scratch folder, with a fake site lookup, a fixed
 * clock and gtest fixtures. Each test builds a list through List(), seeds the store with
 * StoreRecord and StoreFile bytes or appends through the list, then compares the listed nodes, the
 * counters and the exact file bytes. The store is a run of kAlarmStoreRecordSize (37) byte
 * records: byte 0 of a record marks it deleted, and byte 1+33 carries the acknowledged flag, so
 * several tests expect one changed byte at such an offset. Later groups cover site lookups that
 * fail and are retried, loads split over threads and over several reads, read faults, and a store
 * held through HeldFile.
 */
#include "app/core/AlarmList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <memory>

#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/support/FailingReads.h"
#include "app/support/HeldFile.h"
#include "app/support/RequestedWaits.h"
#include "store/text/LanguageTable.h"
#include "store/files/SafeStdioFile.h"
#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using namespace test;

// List() makes the list's clock return kNow; the download requests below take their due time from
// it (kNow + 300).
constexpr std::int64_t kNow = 1700000000;        // 14 November 2023 22:13:20
// kMidnight is the end of the display period that Load receives. A period of 86400 seconds before
// it takes in kRecent but not kOld, and the filter cases below rely on that.
constexpr std::int64_t kMidnight = 1700006400;   // 15 November 2023 00:00
// kRecent and kOld differ only in their fourth byte, the same byte Numbered switches for its old
// records.
constexpr StampBytes kRecent{0, 0, 10, 14, 11, 23};  // 14 November 2023 10:00
constexpr StampBytes kOld{0, 0, 10, 10, 11, 23};     // 10 November 2023 10:00

// Gives every test a fresh scratch folder as its data folder, a language table holding the
// unknown-site text at entry 891, and a factory for lists.
class AlarmListTest : public ::testing::Test {
 protected:
  AlarmListTest() {
    // Resize comes before SetText so that entry 891 lies inside the table.
    texts.Resize(1100);
    texts.SetText("Unknown site", 891);
  }

  // Builds a list over dir with a fixed clock and a lost-request log that does nothing. Its lookup
  // knows two sites: _ABC001, whose last fact is true, and _XYZ001, whose last fact is false and
  // which remote mode leaves unlisted. mirror switches on the copy under second/data, and
  // loadWorkers is passed through as the load's thread count. The lookup is moved into the list,
  // so lookup is only a borrowed pointer, valid while that list lives.
  std::unique_ptr<CAlarmList> List(int mode = kModeNormal, bool mirror = false, unsigned loadWorkers = 0) {
    AlarmListSettings s;
    s.mode = mode;
    s.loadWorkers = loadWorkers;
    s.dataFolder = dir.Path();
    s.secondDataFolderOn = mirror;
    s.secondDataFolder = dir / "second/data";
    s.now = [] { return kNow; };
    s.lostRequestLog = [](const std::string&) {};
    FakeSite known;
    known.facts = {"Reservoir inlet", "Pressure", 56, true};
    // The first test expects the forwarder's site record to begin with this byte.
    known.recordMark = 0xAB;
    FakeSite noOffice;
    noOffice.facts = {"Elsewhere", "Flow", 12, false};
    auto sites = std::make_unique<FakeSiteLookup>(std::map<std::string, FakeSite, std::less<>>{
        {"_ABC001", known}, {"_XYZ001", noOffice}});
    lookup = sites.get();
    return std::make_unique<CAlarmList>(s, texts, std::move(sites));
  }
  // The store file that the tests expect the list to use inside its data folder.
  std::string Store() const { return dir / "alarmin.adt"; }
  std::vector<std::uint8_t> StoreBytes() const { return ReadBytes(Store()); }

  ScratchFolder dir;
  CLanguageTable texts;
  FakeSiteLookup* lookup = nullptr;
  std::array<std::uint8_t, 12476> site{};
};

// An empty folder loads to an empty list, and the first Append creates the store with one record
// at offset 0. The stray bytes set into the alarm must not reach the file: the stored bytes equal
// the record of a freshly built alarm.
TEST_F(AlarmListTest, FirstAlarmCreatesTheStoreWithOneCleanRecord) {
  auto list = List();
  list->Load(true, true, 86400, kMidnight);
  EXPECT_EQ(list->GetCount(), 0);

  AlarmRecord alarm = Alarm("_ABC001", kRecent, 5, 2);
  alarm[10] = 'Z';  // a stale byte after the id's terminator
  alarm[34] = 0x55;
  alarm[35] = 0x66;
  std::size_t sizeWhenForwarded = 99;
  std::vector<std::uint8_t> siteSeen;
  // The forwarder reads the file size when it is called. A size of 37 at that moment shows the
  // record was written before forwarding began.
  list->SetForwarder([&](Bytes siteRecord, AlarmListNode&) {
    sizeWhenForwarded = ReadBytes(Store()).size();
    siteSeen.assign(siteRecord.begin(), siteRecord.begin() + 1);
  });
  SiteAnswer known = SiteAnswer::kNotFound;
  AlarmListNode* node = list->Append(alarm, site, known);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(known, SiteAnswer::kFound);
  EXPECT_EQ(sizeWhenForwarded, 37u) << "forwarding runs once the record is stored, so a failed store forwards nothing";
  EXPECT_EQ(siteSeen, std::vector<std::uint8_t>{0xAB});
  EXPECT_EQ(StoreBytes(), StoreRecord(Alarm("_ABC001", kRecent, 5, 2)));
  EXPECT_EQ(node->storeOffset, 0);
  EXPECT_EQ(node->SiteDescription(), "Reservoir inlet");
  // The channel name joins the site's channel text and the alarm's channel byte, here 2.
  EXPECT_EQ(node->ChannelName(), "Pressure#2");
  EXPECT_EQ(node->SiteImage(), 56);
  EXPECT_EQ(list->GetUnacknowledgedCount(), 1);
}

// The store already holds one record, so the new one lands at offset 37 and the file grows to 74
// bytes. A site the lookup does not know is still listed and stored, with the table's unknown-site
// text, ? as channel name and an image of 255.
TEST_F(AlarmListTest, UnknownSiteIsListedAndStoredButNotForwarded) {
  auto list = List();
  int forwards = 0;
  list->SetForwarder([&](Bytes, AlarmListNode&) { ++forwards; });
  WriteBytes(Store(), StoreRecord(Alarm("_OLD001", kOld, 1, 0, 1)));
  SiteAnswer known = SiteAnswer::kUnreadable;
  AlarmListNode* node = list->Append(Alarm("_NEW001", kRecent, 7, 255), site, known);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(known, SiteAnswer::kNotFound);
  EXPECT_EQ(forwards, 0);
  EXPECT_EQ(node->storeOffset, 37);
  EXPECT_EQ(node->SiteDescription(), "Unknown site");
  EXPECT_EQ(node->ChannelName(), "?");
  EXPECT_EQ(node->SiteImage(), 255);
  EXPECT_EQ(StoreBytes().size(), 74u);
}

TEST_F(AlarmListTest, StoreThatCannotBeOpenedTakesNothing) {
  // Sleep is stubbed so that any waits in the file layer cost no time.
  DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
  // With a folder in the store's place every open fails. Append then returns null, forwards
  // nothing and lists nothing, and it reports kNotFound even though _ABC001 is known.
  std::filesystem::create_directory(Store());  // a folder in the store's place
  auto list = List();
  int forwards = 0;
  list->SetForwarder([&](Bytes, AlarmListNode&) { ++forwards; });
  SiteAnswer known = SiteAnswer::kUnreadable;
  EXPECT_EQ(list->Append(Alarm("_ABC001", kRecent, 1, 0), site, known), nullptr);
  EXPECT_EQ(known, SiteAnswer::kNotFound);
  EXPECT_EQ(forwards, 0);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetUnacknowledgedCount(), 0);
}

// One choice of Load filter, and the store offsets that choice must list, in file order.
struct FilterCase {
  const char* name;
  bool unacknowledged;
  bool period;
  std::vector<std::int64_t> offsets;
};

class AlarmLoadFilterTest : public AlarmListTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(AlarmLoadFilterTest, TakesRecordsInUseThroughTheFilter) {
  // Records lie at 0 (deleted), 37 (unacknowledged, old), 74 (acknowledged, recent) and 111
  // (acknowledged, old). Unacknowledged takes 37 whatever its age, Period takes 74 because it
  // falls inside the 86400-second window, Both takes the two, and Neither lists nothing. Offset 0
  // is listed in no case because it is deleted, nor is 111, which is acknowledged and old. The
  // 3-byte tail is no whole record and adds nothing.
  WriteBytes(Store(), StoreFile({StoreRecord(Alarm("_ABC001", kRecent, 1, 0), 1),  // deleted
                                 StoreRecord(Alarm("_ABC001", kOld, 2, 0)),         // unacknowledged, old
                                 StoreRecord(Alarm("_ABC001", kRecent, 3, 0, 1)),   // acknowledged, recent
                                 StoreRecord(Alarm("_ABC001", kOld, 4, 0, 1)),      // acknowledged, old
                                 {1, 2, 3}}));                                      // a damaged tail
  auto list = List();
  list->Load(GetParam().unacknowledged, GetParam().period, 86400, kMidnight);
  std::vector<std::int64_t> offsets;
  for (AlarmListNode* n = list->First(); n; n = list->Next()) offsets.push_back(n->storeOffset);
  EXPECT_EQ(offsets, GetParam().offsets);
  EXPECT_EQ(list->GetCount(), static_cast<int>(offsets.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmLoadFilterTest,
                         ::testing::Values(FilterCase{"Unacknowledged", true, false, {37}},
                                           FilterCase{"Period", false, true, {74}},
                                           FilterCase{"Both", true, true, {37, 74}},
                                           FilterCase{"Neither", false, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Acknowledge flips a single byte. The second record starts at 37, its alarm at 37+1, and the flag
// is alarm byte 33, so file byte 71 becomes 1 and every other byte stays. Acknowledging the same
// node again writes nothing and leaves the count at 1, because the unacknowledged alarm left is
// the first one.
TEST_F(AlarmListTest, AcknowledgeRewritesOneByteAndCountsOnlyTheChange) {
  auto before = StoreFile({StoreRecord(Alarm("_ABC001", kRecent, 1, 0)), StoreRecord(Alarm("_ABC001", kRecent, 2, 1))});
  WriteBytes(Store(), before);
  auto list = List();
  list->Load(true, false, 0, kMidnight);
  ASSERT_EQ(list->GetUnacknowledgedCount(), 2);
  // The walk cursor lives in the list, so First followed by Next reaches the second node.
  AlarmListNode* second = list->First();
  second = list->Next();
  list->Acknowledge(*second);
  auto after = before;
  after[37 + 1 + 33] = 1;
  EXPECT_EQ(StoreBytes(), after);
  EXPECT_EQ(list->GetUnacknowledgedCount(), 1);
  list->Acknowledge(*second);  // again: the other alarm still waits
  EXPECT_EQ(list->GetUnacknowledgedCount(), 1);
  EXPECT_EQ(StoreBytes(), after);
}

TEST_F(AlarmListTest, RecordChangedByAnotherInstanceIsLeftAlone) {
  // After the load another writer replaces the record with a different alarm. Acknowledge finds
  // the file no longer matches the node and leaves the file alone, yet the node still counts as
  // acknowledged. Delete of that node is then refused and the file still holds the other writer's
  // record.
  WriteBytes(Store(), StoreRecord(Alarm("_ABC001", kRecent, 1, 0)));
  auto list = List();
  list->Load(true, false, 0, kMidnight);
  auto changed = StoreRecord(Alarm("_ABC001", kRecent, 9, 0));
  WriteBytes(Store(), changed);
  list->Acknowledge(*list->First());
  EXPECT_EQ(StoreBytes(), changed);
  EXPECT_EQ(list->GetUnacknowledgedCount(), 0) << "the node stays acknowledged until the next reload";
  EXPECT_FALSE(list->Delete(*list->First()));
  EXPECT_EQ(StoreBytes(), changed);
}

TEST_F(AlarmListTest, DeleteMarksOnlyAcknowledgedAlarms) {
  // Delete refuses an unacknowledged node and leaves the file unchanged. For an acknowledged node
  // it sets the deleted byte at the start of that record, file byte 37. The list keeps both nodes
  // until the next Load, which skips the deleted record.
  auto before = StoreFile({StoreRecord(Alarm("_ABC001", kRecent, 1, 0)), StoreRecord(Alarm("_ABC001", kRecent, 2, 0, 1))});
  WriteBytes(Store(), before);
  auto list = List();
  list->Load(true, true, 86400, kMidnight);
  AlarmListNode* unacked = list->First();
  AlarmListNode* acked = list->Next();
  EXPECT_FALSE(list->Delete(*unacked));
  EXPECT_EQ(StoreBytes(), before);
  EXPECT_TRUE(list->Delete(*acked));
  auto after = before;
  after[37] = 1;
  EXPECT_EQ(StoreBytes(), after);
  EXPECT_EQ(list->GetCount(), 2) << "callers reload the list";
  list->Load(true, true, 86400, kMidnight);
  EXPECT_EQ(list->GetCount(), 1);
}

TEST_F(AlarmListTest, DuplicatesAreFoundAmongListedAlarmsWithoutRegardToCase) {
  // Both records are acknowledged and Load lists only those inside the period, so only the recent
  // record is listed. IsDuplicate matches the id in any letter case, together with the third and
  // fourth Alarm arguments; the old record matches nothing because it was never listed. FindExact
  // needs the id's letters exactly as stored.
  WriteBytes(Store(), StoreFile({StoreRecord(Alarm("_ABC001", kRecent, 3, 1, 1)),
                                 StoreRecord(Alarm("_ABC001", kOld, 3, 1, 1))}));
  auto list = List();
  list->Load(false, true, 86400, kMidnight);
  EXPECT_TRUE(list->IsDuplicate(Alarm("_abc001", kRecent, 3, 1)));
  EXPECT_TRUE(list->IsDuplicate(Alarm("_ABC001", kRecent, 3, 1, 0, 1))) << "fromMessage and acknowledged do not count";
  EXPECT_FALSE(list->IsDuplicate(Alarm("_ABC001", kRecent, 4, 1)));
  EXPECT_FALSE(list->IsDuplicate(Alarm("_ABC001", kRecent, 3, 2)));
  EXPECT_FALSE(list->IsDuplicate(Alarm("_ABC002", kRecent, 3, 1)));
  EXPECT_FALSE(list->IsDuplicate(Alarm("_ABC001", kOld, 3, 1))) << "filtered out by the display period";
  EXPECT_EQ(list->FindExact(Alarm("_abc001", kRecent, 3, 1)), nullptr);
  EXPECT_NE(list->FindExact(Alarm("_ABC001", kRecent, 3, 1)), nullptr);
}

TEST_F(AlarmListTest, RemoteModeStoresButDoesNotListSitesOutsideItsOffices) {
  // A remote-mode list still stores an alarm for a site outside its offices, but it lists nothing,
  // returns null and reports kNotFound. A later Load leaves that record out too.
  auto list = List(kModeRemote);
  SiteAnswer known = SiteAnswer::kUnreadable;
  EXPECT_EQ(list->Append(Alarm("_XYZ001", kRecent, 1, 0), site, known), nullptr);
  EXPECT_EQ(known, SiteAnswer::kNotFound);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetUnacknowledgedCount(), 0);
  EXPECT_EQ(StoreBytes(), StoreRecord(Alarm("_XYZ001", kRecent, 1, 0)));
  list->Load(true, true, 86400, kMidnight);
  EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(AlarmListTest, MirrorKeepsAFullCopyInTheSecondDataFolder) {
  // The test never creates second/data. After each append and after the acknowledge, the mirror
  // equals the store byte for byte.
  auto list = List(kModeNormal, true);
  SiteAnswer known = SiteAnswer::kNotFound;
  list->Append(Alarm("_ABC001", kRecent, 1, 0), site, known);
  list->Append(Alarm("_ABC001", kRecent, 2, 0), site, known);
  EXPECT_EQ(ReadBytes(dir / "second/data/alarmin.adt"), StoreBytes());
  list->Acknowledge(*list->First());
  EXPECT_EQ(ReadBytes(dir / "second/data/alarmin.adt"), StoreBytes());
  EXPECT_EQ(StoreBytes()[1 + 33], 1);
}

TEST_F(AlarmListTest, NoMirrorWhenTheSecondFolderIsOff) {
  auto list = List(kModeNormal, false);
  SiteAnswer known = SiteAnswer::kNotFound;
  list->Append(Alarm("_ABC001", kRecent, 1, 0), site, known);
  EXPECT_FALSE(std::filesystem::exists(dir / "second"));
}

TEST_F(AlarmListTest, DownloadRequestsAreDueFiveMinutesFromNow) {
  // The test creates allusers, and the list writes remoterequest.001 inside it.
  std::filesystem::create_directory(dir / "allusers");
  auto list = List();
  // Each request adds one 370-byte entry. Byte 6 holds the kind, A for an archive update and M for
  // a manual file, and bytes 7 to 13 hold the site id. The 32-bit value at 6+348 is the due time,
  // kNow+300, and the manual entry carries the value passed to RequestManualFile, 3600, at 376+10.
  EXPECT_EQ(list->RequestArchiveUpdate(Alarm("_ABC001", kRecent, 1, 0)), 1);
  EXPECT_EQ(list->RequestManualFile(Alarm("_ABC001", kRecent, 1, 0), 3600), 1);
  auto file = ReadBytes(dir / "allusers/remoterequest.001");
  ASSERT_EQ(file.size(), 2 * 370u);
  EXPECT_EQ(file[6], 'A');
  EXPECT_EQ(std::string(file.begin() + 7, file.begin() + 14), "_ABC001");
  EXPECT_EQ(ReadI32(ConstBytes(file).subspan(6), 348), kNow + 300);
  EXPECT_EQ(file[370 + 6], 'M');
  EXPECT_EQ(ReadI32(ConstBytes(file).subspan(376), 10), 3600);
}

TEST_F(AlarmListTest, LoadGivesEachNodeItsOwnSite) {
  std::vector<std::vector<std::uint8_t>> records;
  // Fifty records alternate between an unknown and a known site, starting with the unknown one.
  // The first two nodes showing different descriptions shows that the nodes do not share one site.
  for (int i = 0; i < 50; ++i) records.push_back(StoreRecord(Alarm(i % 2 ? "_ABC001" : "_ZZZ009", kRecent, 1, 0)));
  std::vector<std::uint8_t> file;
  for (auto& r : records) file.insert(file.end(), r.begin(), r.end());
  WriteBytes(Store(), file);
  auto list = List();
  list->Load(true, false, 0, kMidnight);
  EXPECT_EQ(list->GetCount(), 50);
  EXPECT_EQ(list->GetUnacknowledgedCount(), 50);
  EXPECT_EQ(list->First()->SiteDescription(), "Unknown site");
  EXPECT_EQ(list->Next()->SiteDescription(), "Reservoir inlet");
}

TEST_F(AlarmListTest, DamagedStoreLosesItsPartRecordAndAppendStaysInStep) {
  // The store ends in 3 stray bytes after one whole record. Append writes at 37, the next multiple
  // of the record size, over those bytes, and the file ends as exactly two records.
  auto before = StoreFile({StoreRecord(Alarm("_ABC001", kRecent, 1, 0)), {9, 9, 9}});
  WriteBytes(Store(), before);
  auto list = List();
  SiteAnswer known = SiteAnswer::kNotFound;
  AlarmListNode* node = list->Append(Alarm("_ABC001", kRecent, 2, 0), site, known);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->storeOffset, 37) << "every record starts on a multiple of 37, for every reader";
  EXPECT_EQ(StoreBytes(), StoreFile({StoreRecord(Alarm("_ABC001", kRecent, 1, 0)),
                                     StoreRecord(Alarm("_ABC001", kRecent, 2, 0))}));
}

TEST_F(AlarmListTest, LoadedRecordKeepsItsStoredBytesSoAcknowledgeStillMatches) {
  // The Load must keep these odd bytes so that Acknowledge and Delete find the file record equal
  // to the node. Acknowledge sets file byte 34, the flag byte plus alarm byte 33, and Delete then
  // sets byte 0.
  AlarmRecord stored = Alarm("_ABC001", kRecent, 1, 0, 0, 1);
  stored[12] = 'Q';  // bytes after the id's terminator carry no meaning but stay as they are
  stored[35] = 7;
  auto before = StoreRecord(stored);
  WriteBytes(Store(), before);
  auto list = List();
  list->Load(true, false, 0, kMidnight);
  ASSERT_EQ(list->GetCount(), 1);
  list->Acknowledge(*list->First());
  auto after = before;
  after[1 + 33] = 1;
  EXPECT_EQ(StoreBytes(), after);
  EXPECT_TRUE(list->Delete(*list->First()));
  after[0] = 1;
  EXPECT_EQ(StoreBytes(), after);
}

// ---- sites that could not be read -----------------------------------------------------------

std::vector<std::string> Shown(CAlarmList& list) {
  // Lists each node as description/channel name, in list order. This is what the retry tests
  // compare.
  std::vector<std::string> shown;
  for (AlarmListNode* n = list.First(); n; n = list.Next()) {
    shown.push_back(n->SiteDescription() + "/" + n->ChannelName());
  }
  return shown;
}

// A mode, and whether the nodes come from Append or from a Load of a prepared store.
struct UnreadCase {
  const char* name;
  int mode;
  bool appended;  // else loaded
};
// Gives gtest the case's name when it prints a parameter.
void PrintTo(const UnreadCase& c, std::ostream* os) { *os << c.name; }

class AlarmUnreadSiteTest : public AlarmListTest, public ::testing::WithParamInterface<UnreadCase> {};

// A node listed while its site could not be read shows an unknown site, in every mode (a remote
// instance cannot tell yet whether its offices receive the site); each retry asks for it again
// until it reads, and then the node shows its site and is told as changed. A site the database
// does not hold is no more asked for.
TEST_P(AlarmUnreadSiteTest, NodeShowsAnUnknownSiteUntilARetryReadsIt) {
  // The lookup reports _ABC001 and _XYZ001 as unreadable, while _ZZZ009 is simply unknown. The
  // first retry asks for nodes 0, 2 and 3 as id#channel, skipping node 1, and reads none and
  // notifies nothing. Once reads succeed the retry returns 3, and the observer hears kChanged for
  // positions 0, 2 and 3. In remote mode node 2 stays listed after its site reads.
  const UnreadCase& c = GetParam();
  auto list = List(c.mode);
  lookup->unreadable = {"_ABC001", "_XYZ001"};
  const std::vector<AlarmRecord> alarms = {Alarm("_ABC001", kRecent, 1, 0), Alarm("_ZZZ009", kRecent, 1, 1),
                                           Alarm("_XYZ001", kRecent, 1, 2), Alarm("_ABC001", kRecent, 2, 3)};
  if (c.appended) {
    std::vector<SiteAnswer> answers;
    for (const AlarmRecord& alarm : alarms) {
      SiteAnswer answer = SiteAnswer::kFound;
      ASSERT_NE(list->Append(alarm, site, answer), nullptr);
      answers.push_back(answer);
    }
    EXPECT_EQ(answers, (std::vector<SiteAnswer>{SiteAnswer::kUnreadable, SiteAnswer::kNotFound,
                                                SiteAnswer::kUnreadable, SiteAnswer::kUnreadable}));
  } else {
    WriteBytes(Store(), StoreFile({StoreRecord(alarms[0]), StoreRecord(alarms[1]), StoreRecord(alarms[2]),
                                   StoreRecord(alarms[3])}));
    list->Load(true, false, 0, kMidnight);
  }
  // Whichever way the nodes arrived, all four show the unknown-site text with ? as channel.
  ASSERT_EQ(Shown(*list), std::vector<std::string>(4, "Unknown site/?"));
  std::vector<std::pair<AlarmListChange, int>> changes;
  // The observer is set only after the nodes exist, so it records only what the retries change.
  list->SetObserver([&](AlarmListChange change, int position) { changes.emplace_back(change, position); });

  lookup->asked.clear();
  EXPECT_EQ(list->RetryUnreadSites(), 0);
  EXPECT_EQ(lookup->asked, (std::vector<std::string>{"_ABC001#0", "_XYZ001#2", "_ABC001#3"}));
  EXPECT_TRUE(changes.empty());

  lookup->unreadable.clear();
  EXPECT_EQ(list->RetryUnreadSites(), 3);
  EXPECT_EQ(Shown(*list), (std::vector<std::string>{"Reservoir inlet/Pressure#0", "Unknown site/?",
                                                     "Elsewhere/Flow#2", "Reservoir inlet/Pressure#3"}));
  EXPECT_EQ(changes, (std::vector<std::pair<AlarmListChange, int>>{{AlarmListChange::kChanged, 0},
                                                                   {AlarmListChange::kChanged, 2},
                                                                   {AlarmListChange::kChanged, 3}}));
  lookup->asked.clear();
  EXPECT_EQ(list->RetryUnreadSites(), 0);
  EXPECT_TRUE(lookup->asked.empty()) << "no node waits: nothing is asked";
}

// Each way nodes can reach the list, in both modes, so a remote list is shown to keep unread nodes
// as well.
const UnreadCase kUnreadCases[] = {
    {"Loaded", kModeNormal, false},
    {"Appended", kModeNormal, true},
    {"RemoteLoaded", kModeRemote, false},
    {"RemoteAppended", kModeRemote, true},
};
INSTANTIATE_TEST_SUITE_P(Ways, AlarmUnreadSiteTest, ::testing::ValuesIn(kUnreadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A list of sites that all read asks nothing when it retries: the core calls it every second.
TEST_F(AlarmListTest, RetryAsksNothingWhenEverySiteRead) {
  WriteBytes(Store(),
             StoreFile({StoreRecord(Alarm("_ABC001", kRecent, 1, 0)), StoreRecord(Alarm("_ZZZ009", kRecent, 1, 0))}));
  auto list = List();
  list->Load(true, false, 0, kMidnight);
  SiteAnswer answer = SiteAnswer::kUnreadable;
  list->Append(Alarm("_XYZ001", kRecent, 2, 0), site, answer);
  // lookups counts every lookup call. The retry must leave it unchanged, since every site here,
  // the appended _XYZ001 among them, read at once.
  const int asked = lookup->lookups;
  EXPECT_EQ(list->RetryUnreadSites(), 0);
  EXPECT_EQ(lookup->lookups, asked);
}

// While the database cannot be read each ask may cost a try at a file a peer holds: a retry
// stops after a few unreadable sites, and the next one begins with the nodes it did not reach.
TEST_F(AlarmListTest, RetryStopsAfterAFewUnreadableSitesAndTheNextGoesOnFromThere) {
  auto list = List();
  // Ten nodes share one unreadable site. Each retry asks four and stops, the next one starts where
  // the last stopped, and the asking wraps from channel 9 back to 0. Once the site reads, one
  // retry reaches all ten.
  lookup->unreadable = {"_ABC001"};
  for (std::uint8_t channel = 0; channel < 10; ++channel) {
    SiteAnswer answer = SiteAnswer::kFound;
    list->Append(Alarm("_ABC001", kRecent, 1, channel), site, answer);
  }
  const std::vector<std::vector<std::string>> rounds = {
      {"_ABC001#0", "_ABC001#1", "_ABC001#2", "_ABC001#3"},
      {"_ABC001#4", "_ABC001#5", "_ABC001#6", "_ABC001#7"},
      {"_ABC001#8", "_ABC001#9", "_ABC001#0", "_ABC001#1"},
  };
  for (const std::vector<std::string>& round : rounds) {
    lookup->asked.clear();
    EXPECT_EQ(list->RetryUnreadSites(), 0);
    EXPECT_EQ(lookup->asked, round);
  }
  lookup->unreadable.clear();
  EXPECT_EQ(list->RetryUnreadSites(), 10) << "sites that read do not end a retry";
  EXPECT_EQ(Shown(*list).back(), "Reservoir inlet/Pressure#9");
}

// ---- a store larger than one read ------------------------------------------------------------

constexpr std::size_t kStoreRecords = 64 * 1024 + 4500;  // past the records a load reads at once

// Every record its own alarm, over known and unknown sites; some deleted, some acknowledged and
// old (the load's filter leaves those out).
AlarmRecord Numbered(std::size_t i) {
  // Sites follow i%5: 0 gives _ABC001, 1 gives _XYZ001, which lies outside remote offices, and the
  // rest give one of 97 unknown ids, _U0 to _U96. Every eleventh record is old, every third is
  // acknowledged, and the first three stamp bytes vary with i.
  const std::string site = i % 5 == 0 ? "_ABC001" : i % 5 == 1 ? "_XYZ001" : "_U" + std::to_string(i % 97);
  const bool old = i % 11 == 0;
  const StampBytes stamp{static_cast<std::uint8_t>(i % 60), static_cast<std::uint8_t>(i / 60 % 60),
                         static_cast<std::uint8_t>(10 + i / 3600 % 10), static_cast<std::uint8_t>(old ? 10 : 14), 11,
                         23};
  return Alarm(site, stamp, static_cast<std::uint8_t>(1 + i % 7), static_cast<std::uint8_t>(i % 4),
               static_cast<std::uint8_t>(i % 3 == 0));
}
// Every thirteenth record is stored as deleted.
bool NumberedDeleted(std::size_t i) { return i % 13 == 0; }
// A record is listed unless it is deleted, or is both acknowledged (i%3==0) and old (i%11==0). For
// example, 33 is left out as acknowledged and old, 39 as deleted, while 22 is listed because it is
// old but unacknowledged.
bool NumberedListed(std::size_t i) { return !NumberedDeleted(i) && (i % 3 != 0 || i % 11 != 0); }

// Builds the whole file in memory, with record i at offset i*kAlarmStoreRecordSize.
std::vector<std::uint8_t> NumberedStore() {
  std::vector<std::uint8_t> file;
  file.reserve(kStoreRecords * kAlarmStoreRecordSize);
  for (std::size_t i = 0; i < kStoreRecords; ++i) {
    const auto r = StoreRecord(Numbered(i), NumberedDeleted(i) ? 1 : 0);
    file.insert(file.end(), r.begin(), r.end());
  }
  return file;
}

// What a node shows and where it came from, so that whole lists can be compared between loads.
struct Listed {
  std::int64_t storeOffset;
  AlarmRecord alarm;
  std::string description;
  std::string channelName;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> ListedOf(CAlarmList& list) {
  std::vector<Listed> listed;
  for (AlarmListNode* n = list.First(); n; n = list.Next()) {
    listed.push_back({n->storeOffset, n->alarm, n->SiteDescription(), n->ChannelName()});
  }
  return listed;
}

// A large store is listed side by side by several threads; whatever their number, and in remote
// mode too, the list is the one a single walk of the store gives.
struct LargeLoadCase {
  const char* name;
  unsigned workers;
  int mode;
};
void PrintTo(const LargeLoadCase& c, std::ostream* os) { *os << c.name; }

const LargeLoadCase kLargeLoadCases[] = {
    {"OneThread", 1, kModeNormal},       {"TwoThreads", 2, kModeNormal},
    {"ThreeThreads", 3, kModeNormal},    {"EightThreads", 8, kModeNormal},
    {"RemoteOneThread", 1, kModeRemote}, {"RemoteFiveThreads", 5, kModeRemote},
};

class AlarmLargeLoadTest : public AlarmListTest, public ::testing::WithParamInterface<LargeLoadCase> {};

TEST_P(AlarmLargeLoadTest, StoreLargerThanOneReadListsEveryRecordAtItsOffset) {
  // The list must match a walk of NumberedListed in order, without _XYZ001 in remote mode. Each
  // node must sit at i times the record size, hold record i's bytes and show its site's
  // description, and NodeAt must agree with its position. The final record must be in the
  // duplicate index, and every 97th record with a lower-case id must count as a duplicate exactly
  // when it is listed. Two known ids and 97 unknown ones over 4 channels make at most 396 lookups,
  // under the limit of 500.
  const LargeLoadCase& c = GetParam();
  WriteBytes(Store(), NumberedStore());
  auto list = List(c.mode, false, c.workers);
  list->Load(true, true, 86400, kMidnight);
  const std::vector<Listed> listed = ListedOf(*list);
  std::size_t at = 0;
  int unacknowledged = 0;
  for (std::size_t i = 0; i < kStoreRecords; ++i) {
    if (!NumberedListed(i)) continue;
    if (c.mode == kModeRemote && i % 5 == 1) continue;  // a site outside the instance's offices
    ASSERT_LT(at, listed.size()) << "record " << i << " is missing";
    ASSERT_EQ(listed[at].storeOffset, static_cast<std::int64_t>(i * kAlarmStoreRecordSize)) << "record " << i;
    ASSERT_EQ(listed[at].alarm, Numbered(i)) << "record " << i;
    ASSERT_EQ(listed[at].description, i % 5 == 0 ? "Reservoir inlet" : i % 5 == 1 ? "Elsewhere" : "Unknown site");
    ASSERT_EQ(list->NodeAt(static_cast<int>(at))->position, static_cast<int>(at));
    unacknowledged += i % 3 != 0;
    ++at;
  }
  EXPECT_EQ(at, listed.size()) << "nothing listed twice or from nowhere";
  EXPECT_EQ(list->GetUnacknowledgedCount(), unacknowledged);
  const AlarmRecord last = Numbered(kStoreRecords - 1);
  ASSERT_TRUE(NumberedListed(kStoreRecords - 1));
  EXPECT_TRUE(list->IsDuplicate(last)) << "alarms of the later read are in the duplicate index";
  for (std::size_t i = 0; i < kStoreRecords; i += 97) {
    AlarmRecord other = Numbered(i);
    std::string id = AlarmSiteId(other);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    SetAlarmSiteId(other, id);
    const bool listedHere = NumberedListed(i) && !(c.mode == kModeRemote && i % 5 == 1);
    ASSERT_EQ(list->IsDuplicate(other), listedHere) << "record " << i << ", its id in small letters";
  }
  EXPECT_LT(lookup->lookups, 500) << "each site and channel is looked up once a load, not once an alarm";
}

INSTANTIATE_TEST_SUITE_P(Threads, AlarmLargeLoadTest, ::testing::ValuesIn(kLargeLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlarmListTest, LoadTwiceInARowGivesTheSameList) {
  // A second Load of an unchanged store must rebuild the same nodes, counts and positions, with
  // nothing left over from the first load and nothing counted twice.
  WriteBytes(Store(), NumberedStore());
  auto list = List();
  list->Load(true, true, 86400, kMidnight);
  const std::vector<Listed> first = ListedOf(*list);
  const int firstUnacknowledged = list->GetUnacknowledgedCount();
  list->Load(true, true, 86400, kMidnight);
  EXPECT_TRUE(ListedOf(*list) == first);
  EXPECT_EQ(list->GetCount(), static_cast<int>(first.size()));
  EXPECT_EQ(list->GetUnacknowledgedCount(), firstUnacknowledged);
  EXPECT_EQ(list->NodeAt(list->GetCount() - 1)->position, list->GetCount() - 1);
}

// Each case gives the record index from which reads fail, and whether the read errors or comes
// back short. The first case fails within the first read, the other two within the last.
const RecordReadFault kLoadFaultCases[] = {
    {"ErrorInTheFirstRead", 100, ReadFault::kError},
    {"ErrorInALaterRead", kStoreRecords - 10, ReadFault::kError},
    {"CutShortInALaterRead", kStoreRecords - 10, ReadFault::kCutShort},
};

class AlarmLoadFaultTest : public AlarmListTest, public ::testing::WithParamInterface<RecordReadFault> {};

// A list of a part of the store would pass for the whole, and an empty list for a store without
// alarms: an operator would take the alarms missing from it for alarms that never came. A load
// that cannot read the store whole leaves the list as it was, every node in its place.
TEST_P(AlarmLoadFaultTest, StoreWhoseReadFailsPartWayLeavesTheListAsItWas) {
  // The first load succeeds, and the test keeps the list, the address of its first node and its
  // count. Inside the block the hook makes reads from the chosen record fail, and that load
  // returns false with nothing changed and no notice sent. After the hook is gone the next load
  // lists the same alarms and sends one notice.
  WriteBytes(Store(), NumberedStore());
  auto list = List();
  ASSERT_TRUE(list->Load(true, true, 86400, kMidnight));
  const std::vector<Listed> before = ListedOf(*list);
  const AlarmListNode* first = list->NodeAt(0);
  const int unacknowledged = list->GetUnacknowledgedCount();
  ASSERT_GT(before.size(), 0u);
  int notices = 0;
  list->SetObserver([&](AlarmListChange, int) { ++notices; });
  {
    ScopedReadHook failing(ReadsFailFrom(GetParam(), kAlarmStoreRecordSize));
    EXPECT_FALSE(list->Load(true, true, 86400, kMidnight));
  }
  EXPECT_TRUE(ListedOf(*list) == before);
  EXPECT_EQ(list->NodeAt(0), first) << "the nodes stay where the grid's rows point";
  EXPECT_EQ(list->GetUnacknowledgedCount(), unacknowledged);
  EXPECT_TRUE(list->IsDuplicate(Numbered(1))) << "the duplicate index is the list's as it was";
  EXPECT_EQ(notices, 0) << "nothing changed";
  EXPECT_TRUE(list->Load(true, true, 86400, kMidnight));
  EXPECT_TRUE(ListedOf(*list) == before) << "the next load that reads the store whole lists it";
  EXPECT_EQ(notices, 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, AlarmLoadFaultTest, ::testing::ValuesIn(kLoadFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a store that another program holds ---------------------------------------------------------

// The load runs on the GUI thread: a store held exclusively by a sibling costs one quick try (no
// wait is asked of the file layer), the list stays as it was and so does its check for the
// records peers appended since it last read the store: an alarm the sibling appended while it held
// the store is found there by the next append, not stored twice.
TEST_F(AlarmListTest, ALoadWhileASiblingAppendsUnderItsHoldLeavesTheListAndThePeersCheck) {
  // The sibling holds the store exclusively and adds one record, the peers' alarm, before letting
  // go. The load during the hold fails with a sharing violation and keeps both nodes, and
  // RequestedWaits shows that no wait was asked. Afterwards the store has three records, and an
  // Append of that same alarm returns null, reports kStoredByPeer and writes nothing.
  WriteBytes(Store(), StoreFile({StoreRecord(Alarm("_ABC001", kRecent, 1, 0)), StoreRecord(Alarm("_ABC001", kRecent, 2, 0))}));
  auto list = List();
  ASSERT_TRUE(list->Load(true, true, 86400, kMidnight));
  const AlarmRecord peers = Alarm("_ABC001", kRecent, 3, 1);
  RequestedWaits waits;
  {
    HeldFile held(Store(), HeldFile::Hold::kExclusive, StoreRecord(peers));
    ASSERT_TRUE(held.Ok());
    EXPECT_FALSE(list->Load(true, true, 86400, kMidnight));
    EXPECT_EQ(list->LastStoreCause(), kCauseSharingViolation);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetUnacknowledgedCount(), 2);
  }
  EXPECT_EQ(waits.Total(), std::chrono::milliseconds(0));
  ASSERT_EQ(StoreBytes().size(), 3 * kAlarmStoreRecordSize);
  AlarmAppend outcome = AlarmAppend::kStored;
  SiteAnswer answer = SiteAnswer::kFound;
  EXPECT_EQ(list->Append(peers, site, answer, &outcome), nullptr);
  EXPECT_EQ(outcome, AlarmAppend::kStoredByPeer) << "the sibling's alarm is met by the peers' check";
  EXPECT_EQ(StoreBytes().size(), 3 * kAlarmStoreRecordSize);
}

// A list that stands in the window for a store it could not read holds its appends back (they
// wait, as for a held store) until a load reads the store: no alarm is stored without the
// duplicate check of the alarms stored before it.
TEST_F(AlarmListTest, AListHeldUntilReadStoresNothingUntilALoadReadsTheStore) {
  // HoldAppendsUntilRead puts the list in the state a failed load leaves. Append returns null with
  // kNotStored, and StoreOpensNow(true) answers false until a Load reads the store. After that
  // load the stored alarm counts as a duplicate, and a new alarm is stored as the second record.
  const AlarmRecord stored = Alarm("_ABC001", kRecent, 1, 0);
  WriteBytes(Store(), StoreFile({StoreRecord(stored)}));
  auto list = List();
  list->HoldAppendsUntilRead(kCauseSharingViolation);
  AlarmAppend outcome = AlarmAppend::kStored;
  SiteAnswer answer = SiteAnswer::kFound;
  EXPECT_EQ(list->Append(stored, site, answer, &outcome), nullptr);
  EXPECT_EQ(outcome, AlarmAppend::kNotStored);
  EXPECT_EQ(list->LastStoreCause(), kCauseSharingViolation);
  EXPECT_FALSE(list->StoreOpensNow(true)) << "the alarm entry does not read its messages for nothing";
  ASSERT_TRUE(list->Load(true, false, 0, kMidnight));
  EXPECT_TRUE(list->StoreOpensNow(true));
  EXPECT_TRUE(list->IsDuplicate(stored)) << "the entry's check finds the stored alarm listed";
  list->Append(Alarm("_ABC001", kRecent, 4, 0), site, answer, &outcome);
  EXPECT_EQ(outcome, AlarmAppend::kStored);
  EXPECT_EQ(StoreBytes().size(), 2 * kAlarmStoreRecordSize);
}

// An operator's delete never waits for a sibling that holds the store: one quick try, nothing
// written, and the reason told apart from a refusal.
TEST_F(AlarmListTest, DeleteWhileASiblingHoldsTheStoreIsNotWaitedFor) {
  // A shared hold is enough to make Delete give up. It returns false with notOpened set and a
  // sharing-violation cause, asks for no wait and writes nothing. Once the hold ends the same
  // Delete succeeds and leaves notOpened false.
  WriteBytes(Store(), StoreFile({StoreRecord(Alarm("_ABC001", kRecent, 1, 0, 1))}));
  auto list = List();
  ASSERT_TRUE(list->Load(true, true, 86400, kMidnight));
  ASSERT_EQ(list->GetCount(), 1);
  const std::vector<std::uint8_t> before = StoreBytes();
  RequestedWaits waits;
  {
    HeldFile held(Store(), HeldFile::Hold::kShared);
    ASSERT_TRUE(held.Ok());
    bool notOpened = false;
    EXPECT_FALSE(list->Delete(*list->NodeAt(0), &notOpened));
    EXPECT_TRUE(notOpened);
    EXPECT_EQ(list->LastStoreCause(), kCauseSharingViolation);
  }
  EXPECT_EQ(waits.Total(), std::chrono::milliseconds(0));
  EXPECT_EQ(StoreBytes(), before);
  bool notOpened = false;
  EXPECT_TRUE(list->Delete(*list->NodeAt(0), &notOpened));
  EXPECT_FALSE(notOpened);
}

}  // namespace
}  // namespace korv
