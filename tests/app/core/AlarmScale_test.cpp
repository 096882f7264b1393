// What the list keeps for speed (the duplicate index, the sites of a load, the in-step copy in
// the second data folder, the sender look-up) answers exactly what the plain way answers: a pass
// from the head, a fresh site read per alarm, a whole copy of the store, a match over every site.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/AlarmList.h"
#include "app/core/AlarmStoreMirror.h"
#include "app/core/SharedSiteLookup.h"
#include "app/core/SiteDatabaseLookup.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/support/FillingDisk.h"
#include "store/exports/OfficeList.h"
#include "store/files/PathLookup.h"
#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SitePhoneIndex.h"
#include "store/sites/SitePhoneMatch.h"
#include "store/sites/SiteRecordLayouts.h"
#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"
#include "store/text/LanguageTable.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr std::int64_t kMidnight = 1700006400;  // 15 November 2023 00:00

StampBytes Stamp(int i) { return {0, static_cast<std::uint8_t>(i % 3), 10, static_cast<std::uint8_t>(10 + i % 4), 11, 23}; }

// Alarms over a few sites whose ids differ in case, with repeats, some acknowledged.
AlarmRecord Varied(int i) {
  static const char* kIds[] = {"_ABC001", "_abc001", "_XYZ001", "_NOP001", "_AbC001"};
  return Alarm(kIds[i % 5], Stamp(i / 5), static_cast<std::uint8_t>(1 + i % 3), static_cast<std::uint8_t>(i % 2),
               static_cast<std::uint8_t>(i % 4 == 0));
}

class AlarmScaleTest : public ::testing::Test {
 protected:
  AlarmScaleTest() {
    texts.Resize(1100);
    texts.SetText("Unknown site", 891);
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
  }
  AlarmListSettings ListSettings(bool mirror = false) const {
    AlarmListSettings s;
    s.dataFolder = dir.Path();
    s.secondDataFolderOn = mirror;
    s.secondDataFolder = dir / "second";
    s.now = [] { return std::int64_t{1700000000}; };
    s.lostRequestLog = [](const std::string&) {};
    return s;
  }
  std::unique_ptr<CAlarmList> FakeSitesList(bool mirror = false) {
    FakeSite known;
    known.facts = {"Reservoir inlet", "Pressure", 56, true};
    auto sites = std::make_unique<FakeSiteLookup>(
        std::map<std::string, FakeSite, std::less<>>{{"_ABC001", known}, {"_XYZ001", known}});
    return std::make_unique<CAlarmList>(ListSettings(mirror), texts, std::move(sites));
  }
  std::string Store() const { return dir / "alarmin.adt"; }
  std::string Copy() const { return dir / "second/alarmin.adt"; }

  ScratchFolder dir;
  CLanguageTable texts;
  SiteRecord site{};
};

// The first listed node equal to alarm by a pass from the head, or none.
const AlarmListNode* FirstEqualByPass(CAlarmList& list, const AlarmRecord& alarm) {
  for (AlarmListNode* n = list.First(); n; n = list.Next()) {
    if (SameAlarmMoment(n->alarm, alarm) && EqualsNoCase(AlarmSiteId(n->alarm), AlarmSiteId(alarm))) return n;
  }
  return nullptr;
}

void ExpectDuplicatesAsAPass(CAlarmList& list, int candidates) {
  for (int i = 0; i < candidates; ++i) {
    const AlarmRecord alarm = Varied(i);
    const AlarmListNode* expected = FirstEqualByPass(list, alarm);
    const AlarmListNode* expectedNext = list.Next();  // the cursor stopped on the first equal node
    ASSERT_EQ(list.IsDuplicate(alarm), expected != nullptr) << "candidate " << i;
    EXPECT_EQ(list.Next(), expectedNext) << "the cursor stops where the pass stopped, candidate " << i;
  }
}

TEST_F(AlarmScaleTest, DuplicateCheckAnswersAsAPassThroughLoadAppendAcknowledgeDeleteAndReload) {
  std::vector<std::uint8_t> file;
  for (int i = 0; i < 120; i += 2) {
    auto r = StoreRecord(Varied(i), i % 10 == 4);  // some deleted records are never listed
    file.insert(file.end(), r.begin(), r.end());
  }
  WriteBytes(Store(), file);
  auto list = FakeSitesList();
  list->Load(true, true, 86400 * 3, kMidnight);  // the period leaves out the older days
  ASSERT_GT(list->GetCount(), 10);
  ExpectDuplicatesAsAPass(*list, 200);

  for (int i = 1; i < 60; i += 4) {
    SiteAnswer known = SiteAnswer::kNotFound;
    if (!list->IsDuplicate(Varied(i))) list->Append(Varied(i), site, known);
  }
  ExpectDuplicatesAsAPass(*list, 200);
  std::vector<AlarmListNode*> nodes;
  for (AlarmListNode* n = list->First(); n; n = list->Next()) nodes.push_back(n);
  for (std::size_t i = 0; i < nodes.size(); i += 3) {
    list->Acknowledge(*nodes[i]);
    EXPECT_TRUE(list->Delete(*nodes[i]));
  }
  ExpectDuplicatesAsAPass(*list, 200);
  list->Load(true, true, 86400 * 30, kMidnight);
  ExpectDuplicatesAsAPass(*list, 200);
}

// ---- the second data folder's copy ----------------------------------------------------------

std::int64_t ModifiedNs(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

struct CopyCase {
  const char* name;
  void (*beforeChange)(const std::string& copy);
  MirrorResult expected;
};

const CopyCase kCopyCases[] = {
    {"InStep", [](const std::string&) {}, MirrorResult::kInStep},
    {"Missing", [](const std::string& copy) { fs::remove(copy); }, MirrorResult::kWholeCopy},
    {"Shorter", [](const std::string& copy) { fs::resize_file(copy, 5); }, MirrorResult::kWholeCopy},
    {"Longer",
     [](const std::string& copy) { fs::resize_file(copy, fs::file_size(copy) + 37); },
     MirrorResult::kWholeCopy},
};

class SecondCopyTest : public AlarmScaleTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(SecondCopyTest, CopyEndsByteForByteTheStoreWithItsTime) {
  auto list = FakeSitesList(true);
  SiteAnswer known = SiteAnswer::kNotFound;
  for (int i = 0; i < 6; ++i) list->Append(Varied(i), site, known);
  ASSERT_EQ(ReadBytes(Copy()), ReadBytes(Store()));

  const auto check = [&](const char* step) {
    EXPECT_EQ(ReadBytes(Copy()), ReadBytes(Store())) << step;
    EXPECT_EQ(ModifiedNs(Copy()), ModifiedNs(Store())) << step;
  };
  GetParam().beforeChange(Copy());
  list->Append(Varied(7), site, known);
  check("append");
  GetParam().beforeChange(Copy());
  list->Acknowledge(*list->First());
  check("acknowledge");
  GetParam().beforeChange(Copy());
  ASSERT_TRUE(list->Delete(*list->First()));
  check("delete");
}

TEST_P(SecondCopyTest, WriteGoesInStepOnlyWhenTheCopyWasTheStoreBefore) {
  fs::create_directories(dir / "second");
  std::vector<std::uint8_t> before = StoreFile({StoreRecord(Varied(0)), StoreRecord(Varied(1))});
  WriteBytes(Store(), before);
  WriteBytes(Copy(), before);
  GetParam().beforeChange(Copy());
  const auto record = StoreRecord(Varied(2));
  auto after = before;
  after.insert(after.end(), record.begin(), record.end());
  WriteBytes(Store(), after);
  EXPECT_EQ(MirrorAlarmStoreWrite(Store(), Copy(), StoreWrite::kAppend, 74, record), GetParam().expected);
  EXPECT_EQ(ReadBytes(Copy()), after);
}

INSTANTIATE_TEST_SUITE_P(Copies, SecondCopyTest, ::testing::ValuesIn(kCopyCases),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// A copy that missed a change of one record (a crash between the two writes) has the store's
// size: a change in place of that record finds other bytes there and copies the store whole.
TEST_F(AlarmScaleTest, AChangeInPlaceFindsInTheCopyTheBytesItReplaces) {
  fs::create_directories(dir / "second");
  const std::vector<std::uint8_t> before = StoreFile({StoreRecord(Varied(0)), StoreRecord(Varied(1))});
  WriteBytes(Store(), before);
  WriteBytes(Copy(), StoreFile({StoreRecord(Varied(0)), StoreRecord(Varied(1), 1)}));  // missed a delete
  const auto oldRecord = StoreRecord(Varied(1));
  auto newRecord = oldRecord;
  newRecord[1 + 33] = 1;  // acknowledged
  auto after = before;
  std::copy(newRecord.begin(), newRecord.end(), after.begin() + 37);
  WriteBytes(Store(), after);
  EXPECT_EQ(MirrorAlarmStoreWrite(Store(), Copy(), StoreWrite::kInPlace, 37, newRecord, oldRecord),
            MirrorResult::kWholeCopy);
  EXPECT_EQ(ReadBytes(Copy()), after);
}

struct StartCopyCase {
  const char* name;
  void (*prepare)(const std::string& store, const std::string& copy);
  MirrorResult expected;
};

void PrintTo(const StartCopyCase& c, std::ostream* os) { *os << c.name; }

const StartCopyCase kStartCopyCases[] = {
    {"Equal", [](const std::string&, const std::string&) {}, MirrorResult::kInStep},
    {"OneRecordBehind",
     [](const std::string& store, const std::string&) {
       auto bytes = ReadBytes(store);
       bytes[37 * 3 + 34] = 1;  // acknowledged in the store only
       WriteBytes(store, bytes);
     },
     MirrorResult::kWholeCopy},
    {"ARecordShort", [](const std::string&, const std::string& copy) { fs::resize_file(copy, fs::file_size(copy) - 37); },
     MirrorResult::kWholeCopy},
    {"CopyMissing", [](const std::string&, const std::string& copy) { fs::remove(copy); }, MirrorResult::kWholeCopy},
    {"NoStoreYet",
     [](const std::string& store, const std::string& copy) {
       fs::remove(store);
       fs::remove(copy);
     },
     MirrorResult::kInStep},
};

class StartCopyTest : public AlarmScaleTest, public ::testing::WithParamInterface<StartCopyCase> {};

TEST_P(StartCopyTest, AtTheStartTheCopyIsMadeTheStoreByteForByte) {
  auto list = FakeSitesList(true);
  SiteAnswer known = SiteAnswer::kNotFound;
  for (int i = 0; i < 6; ++i) list->Append(Varied(i), site, known);
  GetParam().prepare(Store(), Copy());
  const bool storeExists = fs::exists(Store());
  EXPECT_EQ(MakeCopyEqualStore(Store(), Copy()), GetParam().expected);
  if (storeExists) {
    EXPECT_EQ(ReadBytes(Copy()), ReadBytes(Store()));
  } else {
    EXPECT_FALSE(fs::exists(Copy()));
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, StartCopyTest, ::testing::ValuesIn(kStartCopyCases),
                         [](const ::testing::TestParamInfo<StartCopyCase>& info) { return std::string(info.param.name); });

// Two instances starting together both find the copy behind and copy the store whole at once:
// each writes its own part copy, so neither removes or renames the other's, every copy is made,
// and no part copy is left.
TEST_F(AlarmScaleTest, TwoProcessesCopyingTheStoreWholeAtOnceEachMakeTheirCopy) {
  constexpr int kCopies = 60;
  std::vector<std::uint8_t> store;
  for (int i = 0; i < 50000; ++i) {
    const auto r = StoreRecord(Varied(i));
    store.insert(store.end(), r.begin(), r.end());
  }
  WriteBytes(Store(), store);
  fs::create_directories(dir / "second");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t copiers[2];
  for (pid_t& copier : copiers) {
    copier = fork();
    if (copier == 0) {
      char c = 0;
      if (read(go[0], &c, 1) != 1) _exit(2);
      int failed = 0;
      for (int i = 0; i < kCopies; ++i) failed += MirrorWholeAlarmStore(Store(), Copy()) != MirrorResult::kWholeCopy;
      _exit(failed == 0 ? 0 : 1);
    }
  }
  ASSERT_EQ(write(go[1], "xx", 2), 2);  // both start together
  for (pid_t copier : copiers) {
    int status = 0;
    waitpid(copier, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every whole copy was made, status " << status;
  }
  close(go[0]);
  close(go[1]);
  EXPECT_EQ(ReadBytes(Copy()), store);
  EXPECT_EQ(FilesIn(dir / "second"), 1u) << "no part copy is left";
}

// A reload builds a new list: it must know that the copy missed a change of the list before.
TEST_F(AlarmScaleTest, AListOfAReloadKnowsTheCopyIsBehind) {
  auto state = std::make_shared<StoreCopyState>();
  auto first = FakeSitesList(true);
  first->ShareCopyState(state);
  SiteAnswer known = SiteAnswer::kNotFound;
  for (int i = 0; i < 4; ++i) first->Append(Varied(i), site, known);
  fs::remove(Copy());
  fs::create_directory(Copy());  // no copy can be written now
  first->Acknowledge(*first->NodeAt(0));
  EXPECT_TRUE(state->behind);
  fs::remove(Copy());
  WriteBytes(Copy(), ReadBytes(Store()));
  auto stale = ReadBytes(Copy());
  stale[34] = 0;  // as before the acknowledgement the copy missed
  WriteBytes(Copy(), stale);

  auto second = FakeSitesList(true);
  second->ShareCopyState(state);
  second->Load(true, true, 86400 * 365, kMidnight);
  ASSERT_GT(second->GetCount(), 1);
  second->Acknowledge(*second->NodeAt(second->GetCount() - 1));
  EXPECT_EQ(ReadBytes(Copy()), ReadBytes(Store()));
  EXPECT_FALSE(state->behind);
}

// A disk that fills while the new record goes to the store and to the copy: the copy never holds
// a part of it (nor a part-written whole copy), and the next change of the store leaves the copy
// byte for byte the store again.
struct FullDiskCase {
  const char* name;
  std::int64_t room;  // bytes the files may grow by in all
  bool stored;
};

const FullDiskCase kFullDiskCases[] = {
    {"StoreFull", 0, false},
    {"CopyFull", 37, true},
    {"CopyCutShort", 37 + 10, true},
    {"WholeCopyCutShort", 37 + 37 + 100, true},
};

class FullDiskCopyTest : public AlarmScaleTest, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDiskCopyTest, CopyIsNeverPartWrittenAndCatchesUpAtTheNextChange) {
  auto list = FakeSitesList(true);
  SiteAnswer known = SiteAnswer::kNotFound;
  for (int i = 0; i < 6; ++i) list->Append(Varied(i), site, known);
  const std::vector<std::uint8_t> before = ReadBytes(Store());
  ASSERT_EQ(ReadBytes(Copy()), before);
  {
    FillingDisk disk(GetParam().room);
    if (GetParam().room > 74) fs::resize_file(Copy(), 5);  // out of step: a whole copy is due
    AlarmAppend outcome = AlarmAppend::kStoredByPeer;
    list->Append(Varied(7), site, known, &outcome);
    EXPECT_EQ(outcome == AlarmAppend::kStored, GetParam().stored);
    EXPECT_NE(outcome, AlarmAppend::kStoredByPeer);
    const std::vector<std::uint8_t> copy = ReadBytes(Copy());
    EXPECT_TRUE(copy == before || copy.size() == 5) << "the copy as it was, size " << copy.size();
    EXPECT_EQ(FilesIn(dir / "second"), 1u) << "no part-written copy is left beside the copy";
  }
  list->Acknowledge(*list->NodeAt(1));
  EXPECT_EQ(ReadBytes(Copy()), ReadBytes(Store()));
  EXPECT_EQ(ModifiedNs(Copy()), ModifiedNs(Store()));
  EXPECT_EQ(ReadBytes(Store()).size(), before.size() + (GetParam().stored ? 37u : 0u));
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDiskCopyTest, ::testing::ValuesIn(kFullDiskCases),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.name); });

// ---- sites from the database ------------------------------------------------------------------

class DatabaseSitesTest : public AlarmScaleTest {
 protected:
  SiteSettings settings = TestSiteSettings(dir.Path());

  void WriteSites(const std::string& suffix, int count) {
    CSiteDatabaseWriter writer(dir.Path(), "loggerdb");
    for (int i = 0; i < count; ++i) {
      std::string id = "S" + std::to_string(100000 + i);
      auto rec = MakeSite(settings, id, "Site " + std::to_string(i) + suffix);
      (*rec)[SiteField::loggerType] = static_cast<std::uint8_t>(i);
      SetSiteChannelName(*rec, 1, "Own " + std::to_string(i), static_cast<std::int16_t>(i % 2 ? 150 : 3));
      writer.Add(id, *rec, InDataFile(i % 3));
    }
    ASSERT_TRUE(writer.Write());
  }
  // A store of count records, record i holding alarmOf(i).
  template <typename AlarmOf>
  void WriteStoreOf(int count, AlarmOf alarmOf) {
    std::vector<std::uint8_t> file;
    for (int i = 0; i < count; ++i) {
      const auto r = StoreRecord(alarmOf(i));
      file.insert(file.end(), r.begin(), r.end());
    }
    WriteBytes(Store(), file);
  }
  static AlarmRecord SiteAlarm(int i) {
    std::string id = "S" + std::to_string(100000 + i % 23);
    if (i % 7 == 0) id = "s" + id.substr(1);  // the database finds ids without regard to case
    return Alarm(id, Stamp(i), 1, static_cast<std::uint8_t>(i % 3 == 2 ? 255 : i % 3));
  }
};

TEST_F(DatabaseSitesTest, LoadShowsWhatAFreshReadPerAlarmShows) {
  WriteSites("", 20);  // alarms name 23 sites: three are unknown
  WriteStoreOf(300, SiteAlarm);
  CAlarmList list(ListSettings(), texts, std::make_unique<CSiteDatabaseLookup>(settings));
  list.Load(true, false, 0, kMidnight);
  ASSERT_EQ(list.GetCount(), 300);
  CSiteDatabaseLookup fresh(settings);
  int i = 0;
  for (AlarmListNode* n = list.First(); n; n = list.Next(), ++i) {
    AlarmSiteFacts facts;
    const bool found = fresh.FindSite(AlarmSiteId(n->alarm), AlarmChannel(n->alarm), site, facts) == SiteAnswer::kFound;
    EXPECT_EQ(n->SiteDescription(), found ? facts.description : "Unknown site") << i;
    EXPECT_EQ(n->ChannelName(), found ? facts.channelName : "?") << i;
    EXPECT_EQ(n->SiteImage(), found ? facts.loggerType : 255) << i;
  }
}

// What each listed alarm shows of its site, in order.
struct Shown {
  std::string description;
  std::string channelName;
  std::uint8_t image;
  bool operator==(const Shown&) const = default;
};
std::vector<Shown> ShownOf(CAlarmList& list) {
  std::vector<Shown> shown;
  for (AlarmListNode* n = list.First(); n; n = list.Next()) {
    shown.push_back({n->SiteDescription(), n->ChannelName(), n->SiteImage()});
  }
  return shown;
}

// Loads over one shared lookup, side by side on several threads: the first reads the sites, the
// later ones take the answers the lookup keeps while the database stands. Every load shows what a
// fresh read per alarm shows, and the later ones read no more than a load on one thread does.
TEST_F(DatabaseSitesTest, LoadsSideBySideShowWhatAFreshReadPerAlarmShows) {
  WriteSites("", 20);  // alarms name 23 sites: three are unknown
  WriteStoreOf(3000, SiteAlarm);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the database has settled
  auto shared = std::make_shared<CSiteDatabaseLookup>(settings);
  std::vector<std::vector<Shown>> loads;
  std::vector<int> reads;
  for (unsigned workers : {1u, 3u, 8u, 5u}) {
    for (int load = 0; load < 2; ++load) {
      const int before = shared->DatabaseReads();
      AlarmListSettings s = ListSettings();
      s.loadWorkers = workers;
      CAlarmList list(s, texts, std::make_unique<CSharedSiteLookup>(shared));
      list.Load(true, false, 0, kMidnight);
      reads.push_back(shared->DatabaseReads() - before);
      loads.push_back(ShownOf(list));
    }
  }
  // Alarms of no channel (255) ask for their site once a load whatever the threads.
  EXPECT_LT(reads[1], reads[0]);
  for (std::size_t n = 2; n < reads.size(); ++n) EXPECT_EQ(reads[n], reads[1]) << "load " << n;
  CSiteDatabaseLookup fresh(settings);
  std::vector<Shown> expected;
  for (int i = 0; i < 3000; ++i) {
    const AlarmRecord alarm = SiteAlarm(i);
    AlarmSiteFacts facts;
    const bool found = fresh.FindSite(AlarmSiteId(alarm), AlarmChannel(alarm), site, facts) == SiteAnswer::kFound;
    expected.push_back({found ? facts.description : "Unknown site", found ? facts.channelName : "?",
                        found ? facts.loggerType : std::uint8_t{255}});
  }
  for (std::size_t n = 0; n < loads.size(); ++n) EXPECT_TRUE(loads[n] == expected) << "load " << n;
}

TEST_F(DatabaseSitesTest, ChangedDatabaseIsSeenByTheNextAlarm) {
  WriteSites("", 5);
  auto lookup = std::make_unique<CSiteDatabaseLookup>(settings);
  CSiteDatabaseLookup* sites = lookup.get();
  CAlarmList list(ListSettings(), texts, std::move(lookup));
  SiteAnswer known = SiteAnswer::kNotFound;
  EXPECT_EQ(list.Append(SiteAlarm(1), site, known)->SiteDescription(), "Site 1");
  EXPECT_EQ(list.Append(SiteAlarm(2), site, known)->SiteDescription(), "Site 2");
  EXPECT_EQ(sites->IndexBuilds(), 1) << "an unchanged index is looked up, not read again";
  WriteSites(" renamed", 2);
  EXPECT_EQ(list.Append(SiteAlarm(24), site, known)->SiteDescription(), "Site 1 renamed");
  EXPECT_EQ(SiteDescription(site), "Site 1 renamed") << "the whole record reaches forwarding";
  EXPECT_EQ(list.Append(SiteAlarm(3), site, known)->SiteDescription(), "Unknown site");
  EXPECT_EQ(known, SiteAnswer::kNotFound);
}

// ---- sites read ahead on the load's crew -----------------------------------------------------

// A world of more sites than a load reads in order, in three data files; the store names them in
// two letter cases beside ids the database does not hold, on site channels and on none.
constexpr int kAheadSites = 200;

enum class AheadChange { kNone, kFileJustRewritten, kEditorChangedAndAdded };

struct ReadAheadCase {
  const char* name;
  int mode = kModeNormal;
  int version = 310;
  bool damaged = false;   // bad sums, a short data file and a missing one
  AheadChange change = AheadChange::kNone;
  bool readsAhead = true;  // the load with several workers reads on its crew
};
void PrintTo(const ReadAheadCase& c, std::ostream* os) { *os << c.name; }

const ReadAheadCase kReadAheadCases[] = {
    {"Plain"},
    {"DamagedRecordsShortAndMissingDataFiles", kModeNormal, 310, true},
    {"RemoteWithOffices", kModeRemote},
    {"OlderVersionIsReadInOrder", kModeNormal, 300, false, AheadChange::kNone, false},
    {"DataFileChangedAMomentBefore", kModeNormal, 310, false, AheadChange::kFileJustRewritten},
    {"EditorChangedAndAddedASite", kModeNormal, 310, false, AheadChange::kEditorChangedAndAdded},
};

class SitesReadAheadTest : public DatabaseSitesTest, public ::testing::WithParamInterface<ReadAheadCase> {
 protected:
  static std::string SiteIdOf(int i) { return "S" + std::to_string(100000 + i); }
  // Site i: its own logger type and office, a channel named by its own text (type 150) or by a
  // built-in type (3), and on every fifth site another of a custom type.
  void WriteWorld(const std::string& suffix, int sites, std::initializer_list<int> dataFiles) {
    const ReadAheadCase& c = GetParam();
    CSiteDatabaseWriter writer(dir.Path(), "loggerdb");
    writer.SetVersion(c.version);
    for (int i = 0; i < sites; ++i) {
      auto rec = MakeSite(settings, SiteIdOf(i), "Site " + std::to_string(i) + (i % 3 == 0 ? suffix : ""));
      (*rec)[SiteField::loggerType] = static_cast<std::uint8_t>(i % 60);
      (*rec)[SiteField::officeFlags] = static_cast<std::uint8_t>(i % 2);
      SetSiteChannelName(*rec, 1, "Own " + std::to_string(i), static_cast<std::int16_t>(i % 2 ? 150 : 3));
      if (i % 5 == 0) SetSiteChannelName(*rec, 2, "Flow " + std::to_string(i), 120);
      SiteEntryOptions options = InDataFile(i < kAheadSites ? i % 3 : 0);  // a site added lies in data file 0
      options.checkDelta = c.damaged && i % 10 == 4;
      writer.Add(SiteIdOf(i), ConstBytes(*rec).first(SiteRecordSize(c.version)), options);
    }
    for (int n : dataFiles) WriteBytes(dir / ("loggerdb.00" + std::to_string(n)), writer.DataFileBytes(n));
    WriteBytes(dir / "loggerdb.idx", writer.IndexBytes());
    WriteBytes(dir / "loggerdb.upd", {});
    if (!c.damaged) return;
    fs::remove(dir / "loggerdb.002");
    std::vector<std::uint8_t> shortFile = writer.DataFileBytes(1);
    shortFile.resize(shortFile.size() / 2);
    WriteBytes(dir / "loggerdb.001", shortFile);
  }
  static AlarmRecord AheadAlarm(int i) {
    std::string id = i % 11 == 10 ? "U" + std::to_string(100000 + i % 40) : SiteIdOf(i % (kAheadSites + 1));
    if (i % 7 == 0) id[0] = static_cast<char>(std::tolower(id[0]));  // the database finds ids without regard to case
    return Alarm(id, Stamp(i), 1, static_cast<std::uint8_t>(i % 9 == 0 ? 255 : i % 4));
  }
  // What a load after the others answers of every id the store names, and how many it read.
  struct Kept {
    std::vector<std::string> answers;
    int reads = 0;
    bool operator==(const Kept&) const = default;
  };
  static Kept KeptOf(CSiteDatabaseLookup& lookup) {
    Kept kept;
    const int before = lookup.DatabaseReads();
    lookup.BeginBatch();
    std::set<std::string> ids;
    for (int i = 0; i < kAheadAlarms; ++i) ids.insert(AlarmSiteId(AheadAlarm(i)));
    for (const std::string& id : ids) {
      AlarmSiteChannels site;
      std::string answer = "none";
      if (lookup.FindSiteChannels(id, site) == SiteAnswer::kFound) {
        answer = *site.description + "|" + std::to_string(site.loggerType) + "|" + std::to_string(site.hasForwardOffice);
        for (const std::string* name : *site.channelNames) answer += "|" + *name;
      }
      kept.answers.push_back(id + ": " + answer);
    }
    lookup.EndBatch();
    kept.reads = lookup.DatabaseReads() - before;
    return kept;
  }
  // The ids the store names on site channels whose site cannot be read.
  int UnreadableSitesAsked() const {
    std::set<std::string> ids;
    for (int i = 0; i < kAheadAlarms; ++i) {
      if (AlarmChannel(AheadAlarm(i)) < kSiteChannels) ids.insert(AlarmSiteId(AheadAlarm(i)));
    }
    CSiteDatabaseLookup fresh(settings);
    int unreadable = 0;
    for (const std::string& id : ids) {
      AlarmSiteChannels site;
      unreadable += fresh.FindSiteChannels(id, site) == SiteAnswer::kUnreadable ? 1 : 0;
    }
    return unreadable;
  }
  static constexpr int kAheadAlarms = 3000;
};

// The same store loaded over a lookup of its own by one worker and by several: whatever the
// database holds and however it changes between loads, the lists are the same record by record,
// the lookups read the same sites and keep the same answers; the several workers read the sites
// a load meets first on their crew, except in a database of another version.
TEST_P(SitesReadAheadTest, CrewReadsWhatReadsInOrderRead) {
  const ReadAheadCase& c = GetParam();
  if (c.mode == kModeRemote) {
    settings.useOffices = 1;
    ASSERT_TRUE(WriteOfficeList(dir.Path(), {{"North", "North office"}}));
  }
  WriteWorld("", kAheadSites, {0, 1, 2});
  WriteStoreOf(kAheadAlarms, AheadAlarm);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the database has settled

  struct Run {
    unsigned workers;
    std::shared_ptr<CSiteDatabaseLookup> lookup;
    std::vector<std::vector<Shown>> lists;
    std::vector<int> reads;
    std::vector<int> ahead;  // of the reads, those on the crew
  };
  std::vector<Run> runs;
  for (unsigned workers : {1u, 3u, 8u}) runs.push_back({workers, std::make_shared<CSiteDatabaseLookup>(settings), {}, {}, {}});
  auto loadAll = [&] {
    for (Run& run : runs) {
      AlarmListSettings s = ListSettings();
      s.mode = c.mode;
      s.loadWorkers = run.workers;
      CAlarmList list(s, texts, std::make_unique<CSharedSiteLookup>(run.lookup));
      const int before = run.lookup->DatabaseReads();
      const int aheadBefore = run.lookup->ReadsAhead();
      list.Load(true, true, 86400L * 3650, kMidnight);
      run.reads.push_back(run.lookup->DatabaseReads() - before);
      run.ahead.push_back(run.lookup->ReadsAhead() - aheadBefore);
      run.lists.push_back(ShownOf(list));
    }
  };
  loadAll();
  if (c.change == AheadChange::kFileJustRewritten) {
    WriteWorld(" changed", kAheadSites, {0});  // every site of data file 0 rewritten
    // A moment ago for as long as the test runs, however slowly.
    fs::last_write_time(dir / "loggerdb.000", fs::file_time_type::clock::now() + std::chrono::hours(1));
  } else if (c.change == AheadChange::kEditorChangedAndAdded) {
    WriteWorld(" changed", kAheadSites + 1, {0});  // the new site lies in data file 0 as well
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
  loadAll();
  loadAll();

  ASSERT_GT(runs[0].lists.front().size(), 0u);
  EXPECT_EQ(runs[0].lists.front().size() < static_cast<std::size_t>(kAheadAlarms), c.mode == kModeRemote)
      << "a remote instance lists only the sites of its offices";
  EXPECT_EQ(runs[0].ahead, std::vector<int>(3, 0)) << "one worker reads in order";
  for (std::size_t n = 1; n < runs.size(); ++n) {
    SCOPED_TRACE(std::to_string(runs[n].workers) + " workers");
    EXPECT_EQ(runs[n].reads, runs[0].reads);
    EXPECT_EQ(runs[n].ahead[0] > 0, c.readsAhead);
    for (std::size_t load = 0; load < runs[0].lists.size(); ++load) {
      EXPECT_TRUE(runs[n].lists[load] == runs[0].lists[load]) << "load " << load;
    }
  }
  // Alarms of no channel ask for their site alone, in order, once a load; a site that could not be
  // read is kept by no load: a load over a database that stands reads nothing else.
  const std::vector<int>& reads = runs[0].reads;
  const int aloneReads = reads[2];
  const int unreadable = UnreadableSitesAsked();
  EXPECT_EQ(unreadable > 0, c.damaged);
  if (c.change == AheadChange::kNone) {
    EXPECT_EQ(reads[1], aloneReads);
    // The first load meets every site in its one piece: the crew reads every site asked for all
    // its channels.
    if (c.readsAhead) {
      EXPECT_EQ(runs[1].ahead[0], reads[0] - aloneReads + unreadable);
    }
  } else if (c.change == AheadChange::kFileJustRewritten) {
    EXPECT_EQ(reads[2], reads[1]) << "the rewritten file's answers are let go at each load's end and read again";
    EXPECT_GT(runs[1].ahead[1], 0);
    EXPECT_EQ(runs[1].ahead[2], runs[1].ahead[1]);
  } else {
    EXPECT_GT(reads[1] - aloneReads, 0);
    EXPECT_LT(reads[1] - aloneReads, (reads[0] - aloneReads) / 2) << "only the rewritten data file's sites are read again";
    EXPECT_EQ(runs[1].ahead[1], reads[1] - aloneReads) << "the reload reads them on the crew as well";
    EXPECT_EQ(runs[1].ahead[2], 0) << "the database stands again";
  }
  const Kept kept = KeptOf(*runs[0].lookup);
  for (std::size_t n = 1; n < runs.size(); ++n) EXPECT_TRUE(KeptOf(*runs[n].lookup) == kept) << runs[n].workers;
  CSiteDatabaseLookup fresh(settings);
  EXPECT_EQ(KeptOf(fresh).answers, kept.answers) << "the kept answers are what a fresh read gives";
}

INSTANTIATE_TEST_SUITE_P(Worlds, SitesReadAheadTest, ::testing::ValuesIn(kReadAheadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the sender of a stored message --------------------------------------------------------

TEST(SitePhoneIndexTest, FirstMatchIsTheFirstSiteThePhoneMatchAccepts) {
  const std::vector<SiteListNode> sites = {
      {"A000001", "", "", "", 0},
      {"A000002", "", "01632960001", "", 0},
      {"A000003", "", "", "+441632960002", 0},
      {"A000004", "", "441632960001", "0999", 0},
      {"A000005", "", "0999", "", 0},
      {"A000006", "", "12", "", 0},
  };
  const std::vector<std::string> senders = {"",     "01632960001", "+441632960001", "1632960002", "0999",
                                            "999",  "12",          "312",           "x",          "441632960002"};
  for (int digits : {-1, 0, 2, 3, 4, 9, 10, 20}) {
    SiteSettings s;
    s.phoneDigits = digits;
    CSitePhoneIndex index(sites, digits);
    for (const std::string& sender : senders) {
      const SiteListNode* expected = nullptr;
      for (const SiteListNode& site : sites) {
        if (MatchSitePhone(sender, sender, site.phone1, site.phone2, s).Any()) {
          expected = &site;
          break;
        }
      }
      EXPECT_EQ(index.FirstMatch(sender), expected) << "digits " << digits << ", sender \"" << sender << "\"";
    }
  }
}

}  // namespace
}  // namespace korv
