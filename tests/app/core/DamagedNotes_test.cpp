// Damaged journal notes through the alarm core and the files it writes: a damaged acknowledgement
// stays an acknowledgement (it reaches the store, and the alarm's forwarding, requests and
// exchange record are not planned again); a damaged note stays marked damaged through a start that
// ends before it is resolved, so the next start never trusts its store offset; a journal whose
// header is damaged sends its notes through its own data folder's road only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "app/support/CrashAtPoint.h"
#include "app/support/HeldFile.h"
#include "store/support/ByteFiles.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kAlarmLine = "ALARM " + PayloadText(PayloadBytes("AB12345", 1, 4, {7, 10, 1, 2, 24}, 0));

// The place of the journal's only note.
std::size_t NoteAt(const std::string& journal) {
  const auto bytes = ReadBytes(journal);
  for (std::size_t at = kJournalHeaderSize; at + kJournalPlaceSize <= bytes.size(); at += kJournalPlaceSize) {
    if (ReadJournalPlace(ConstBytes(bytes).subspan(at, kJournalPlaceSize)).kind != JournalPlaceRead::kFree) return at;
  }
  ADD_FAILURE() << journal << " holds no note";
  return 0;
}

// The byte at `at` of both copies of the note: no whole copy is left.
void DamageNote(const std::string& journal, std::size_t at, std::uint8_t mask) {
  auto bytes = ReadBytes(journal);
  const std::size_t place = NoteAt(journal);
  for (std::size_t copy = 0; copy < 2; ++copy) bytes[place + copy * kJournalCopySize + at] ^= mask;
  WriteBytes(journal, bytes);
}

// The note on file says it is damaged: no copy is whole, or it carries a mark of its damage.
bool NoteReadsDamaged(const std::string& journal) {
  const auto bytes = ReadBytes(journal);
  const JournalPlaceRead place = ReadJournalPlace(ConstBytes(bytes).subspan(NoteAt(journal), kJournalPlaceSize));
  return place.kind == JournalPlaceRead::kDamaged || place.entry.damage.Any();
}

class DamagedNotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.WriteForwardingSite();  // rule 0: an SMS to the duty contact and the long text file
    settings = world.Settings();
  }

  std::unique_ptr<CAlarmCore> Start(const AlarmCoreSettings& s) {
    auto core = std::make_unique<CAlarmCore>(s, world.texts, window);
    LoadListAsAtStart(*core, 86400 * 3650);
    return core;
  }
  // Timer seconds until nothing is left in the core's journal, at most a minute of them.
  static void WalkUntilTheJournalIsEmpty(CAlarmCore& core) {
    const auto end = Clock::now() + std::chrono::minutes(1);
    do {
      core.WalkMessageStore();
    } while (core.Journal().Count() != 0 && Clock::now() < end);
  }
  // The call program took the requests and the readers took the forwarded files: a step done again
  // would show as a new one.
  void TakeEveryRequestAndFile() {
    fs::remove(world.Data("allusers/remoterequest.001"));
    for (const auto& e : fs::directory_iterator(world.Data("ASCII"))) fs::remove(e.path());
  }
  std::size_t Requests() {
    const std::string path = world.Data("allusers/remoterequest.001");
    if (!fs::exists(path)) return 0;
    std::vector<std::vector<std::uint8_t>> bodies;
    EXPECT_TRUE(QueueBodies(path, bodies));
    return bodies.size();
  }
  int AcknowledgedInStore() {
    const auto bytes = ReadBytes(world.Data("alarmin.adt"));
    int n = 0;
    for (std::size_t at = 0; at + 37 <= bytes.size(); at += 37) n += bytes[at + 1 + 33] != 0 ? 1 : 0;
    return n;
  }
  int ExchangedInState(const std::string& data, int state) {
    int n = 0;
    for (const std::string& k : ExchangedAlarms(data + "/gisxport/alarm.occ")) n += k[0] == '0' + state ? 1 : 0;
    return n;
  }
  std::string ErrorLog() const {
    const auto b = ReadBytes(world.dir / "FileErrors.txt");
    return std::string(b.begin(), b.end());
  }

  AlarmWorld world;
  AlarmCoreSettings settings;
  FakeAlarmWindow window;
};

// ---- a damaged acknowledgement --------------------------------------------------------------------

struct AckDamage {
  const char* name;
  std::size_t at;  // in each copy of the note
  std::uint8_t mask;
  std::size_t alsoAt;  // a second byte (0: none)
  std::uint8_t alsoMask;
  bool kindKept;  // false: neither its state and alarm nor its steps and flags pass their checks
};

void PrintTo(const AckDamage& c, std::ostream* os) { *os << c.name; }

const AckDamage kAckDamages[] = {
    {"ItsStoreOffset", 41, 0x10, 0, 0, true},
    {"ItsSteps", 48, 0x01, 0, 0, true},
    {"ItsCheck", 252, 0x01, 0, 0, true},
    {"ItsStateReadingAStoredAlarm", 0, 0x07, 0, 0, true},
    {"ItsAlarmReadingUnacknowledged", 34, 0x01, 0, 0, true},
    {"ItsKindInItsFlags", 80, 0x20, 0, 0, true},
    {"ItsStateAndItsFlags", 0, 0x07, 80, 0x20, false},
};

class DamagedAcknowledgementTest : public DamagedNotesTest, public ::testing::WithParamInterface<AckDamage> {};

// An alarm forwarded and acknowledged while a sibling held the store: the acknowledgement's note
// waits at the end, and is damaged in both copies before the next start, and the call program
// and the readers take the requests and files. The alarm's SMS, file and exchange record are never
// done again; the acknowledgement reaches the store and the exchange file, told by its part that
// is whole. A note whose kind cannot be told goes on as the alarm's note, stored unacknowledged
// (only an acknowledgement makes it acknowledged): its steps are each found done, and it is logged.
TEST_P(DamagedAcknowledgementTest, ReachesTheStoreAndPlansNoStepOfTheAlarmAgain) {
  std::string journal;
  {
    auto core = Start(settings);
    ASSERT_EQ(core->ParseAlarmLines(0, world.CaptureFile(CrLf({kAlarmLine}))), 1);
    WalkUntilTheJournalIsEmpty(*core);
    ASSERT_EQ(Requests(), 1u);
    ASSERT_EQ(FilesIn(world.Data("ASCII")), 1u);
    LoadListAsAtStart(*core, 86400 * 3650);
    HeldFile held(world.Data("alarmin.adt"), HeldFile::Hold::kExclusive);
    ASSERT_TRUE(held.Ok());
    core->AcknowledgeAlarm(*core->GetAlarmList().First());
    ASSERT_EQ(core->Journal().Count(JournalState::kAcknowledging), 1u);
    journal = core->Journal().FilePath();
  }
  DamageNote(journal, GetParam().at, GetParam().mask);
  if (GetParam().alsoAt != 0) DamageNote(journal, GetParam().alsoAt, GetParam().alsoMask);
  const std::size_t left = GetParam().kindKept ? 0 : 1;  // what is still there to be found
  if (GetParam().kindKept) TakeEveryRequestAndFile();

  auto core = Start(settings);
  WalkUntilTheJournalIsEmpty(*core);
  EXPECT_EQ(core->Journal().Count(), 0u);
  EXPECT_EQ(Requests(), left) << "no SMS and no download asked again";
  EXPECT_EQ(FilesIn(world.Data("ASCII")), left) << "no file forwarded again";
  EXPECT_EQ(StoredAlarmKeys(world.Data("alarmin.adt")).size(), 1u);
  EXPECT_EQ(ExchangedInState(world.data, 0) + ExchangedInState(world.data, 2), 1) << "one exchange record";
  if (GetParam().kindKept) {
    EXPECT_EQ(AcknowledgedInStore(), 1);
    EXPECT_EQ(ExchangedInState(world.data, 2), 1) << "the map learns of it";
  } else {
    EXPECT_EQ(AcknowledgedInStore(), 0);
    EXPECT_NE(ErrorLog().find("cannot tell an alarm's note from an acknowledgement"), std::string::npos) << ErrorLog();
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedAcknowledgementTest, ::testing::ValuesIn(kAckDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A waiting alarm's note damaged in both copies so that its kind cannot be told (its alarm reads
// acknowledged, and its flags an acknowledgement's): the store does not hold the alarm, so it is
// an alarm that never reached the store: entered, unacknowledged, stored, forwarded and exchanged
// once, and logged.
TEST_F(DamagedNotesTest, ANoteOfUnknownKindWhoseAlarmTheStoreLacksIsEnteredOnce) {
  std::string journal;
  {
    HeldFile store(world.Data("alarmin.adt"), HeldFile::Hold::kExclusive);
    ASSERT_TRUE(store.Ok());
    auto core = Start(settings);
    ASSERT_EQ(core->ParseAlarmLines(0, world.CaptureFile(CrLf({kAlarmLine}))), 1);
    ASSERT_EQ(core->Journal().Count(JournalState::kWaiting), 1u);
    journal = core->Journal().FilePath();
  }
  DamageNote(journal, 1 + 33, 0x01);  // the alarm's acknowledged byte, against the waiting state
  DamageNote(journal, 80, 0x20);      // and the flags, which would tell its kind

  auto core = Start(settings);
  WalkUntilTheJournalIsEmpty(*core);
  EXPECT_EQ(core->Journal().Count(), 0u);
  EXPECT_EQ(StoredAlarmKeys(world.Data("alarmin.adt")).size(), 1u) << "stored once";
  EXPECT_EQ(AcknowledgedInStore(), 0) << "nobody acknowledged it";
  EXPECT_EQ(RequestsOfKind(world.Data("allusers/remoterequest.001"), 'T').size(), 1u) << "its SMS once";
  EXPECT_EQ(FilesIn(world.Data("ASCII")), 1u);
  EXPECT_EQ(ExchangedInState(world.data, 0), 1);
  EXPECT_NE(ErrorLog().find("cannot tell an alarm's note from an acknowledgement"), std::string::npos) << ErrorLog();
}

// ---- a damaged note through an interrupted start --------------------------------------------------

struct StartKill {
  const char* name;
  const char* point;  // name:pass of the crash hook
};

void PrintTo(const StartKill& c, std::ostream* os) { *os << c.name; }

const StartKill kStartKills[] = {
    {"AfterTheJournalIsLoaded", "journal-loaded:1"},
    {"BeforeTheSmsOfTheResolvedNote", "before-sms-0:1"},
    {"AfterThatSmsBeforeItsMark", "done-sms-0:1"},
    {"AfterTheFileFoundBeforeItsMark", "done-file-0:1"},
};

class InterruptedStartTest : public DamagedNotesTest, public ::testing::WithParamInterface<StartKill> {};

// A stored alarm whose SMS waited for the request file at the end; its note's store offset and
// steps are damaged in both copies before the next start, which is killed before the note is
// resolved or its steps marked. The note still reads damaged on file, and the start after stores
// the alarm once and does each step once (the file and exchange record done before are found,
// never done again).
TEST_P(InterruptedStartTest, NeverTrustsTheDamagedNoteAndStoresAndForwardsOnce) {
  std::string journal;
  {
    HeldFile requests(world.Data("allusers/remoterequest.001"), HeldFile::Hold::kExclusive);
    ASSERT_TRUE(requests.Ok());
    auto core = Start(settings);
    ASSERT_EQ(core->ParseAlarmLines(0, world.CaptureFile(CrLf({kAlarmLine}))), 1);
    core->WalkMessageStore();
    ASSERT_EQ(core->Journal().Count(JournalState::kStored), 1u);
    journal = core->Journal().FilePath();
  }
  ASSERT_EQ(FilesIn(world.Data("ASCII")), 1u);
  DamageNote(journal, 41, 0x10);  // the store offset reads 4096
  DamageNote(journal, 56, 0x01);  // and the steps done cannot be trusted

  ASSERT_TRUE(KilledAt(GetParam().point, [this] {
    auto core = Start(settings);
    for (int second = 0; second < 3; ++second) core->WalkMessageStore();
  }));
  EXPECT_TRUE(NoteReadsDamaged(journal)) << "still marked damaged on file";

  auto core = Start(settings);
  WalkUntilTheJournalIsEmpty(*core);
  EXPECT_EQ(core->Journal().Count(), 0u);
  EXPECT_EQ(StoredAlarmKeys(world.Data("alarmin.adt")).size(), 1u) << "stored once";
  EXPECT_EQ(RequestsOfKind(world.Data("allusers/remoterequest.001"), 'T').size(), 1u) << "its SMS once";
  EXPECT_EQ(FilesIn(world.Data("ASCII")), 1u);
  EXPECT_EQ(ExchangedInState(world.data, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(Points, InterruptedStartTest, ::testing::ValuesIn(kStartKills),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a journal whose header is damaged ------------------------------------------------------------

// An alarm of a site the database does not know waits for a held store on the data folder OTHER;
// the journal's header is damaged. A start on the data folder DATA neither stores it nor takes the
// journal (logged); a start on OTHER stores it there once.
TEST_F(DamagedNotesTest, AJournalWithADamagedHeaderGoesOnlyThroughItsOwnFoldersRoad) {
  const std::string other = world.dir / "OTHER";
  fs::create_directories(other + "/allusers");
  AlarmCoreSettings onOther = settings;
  onOther.list.dataFolder = other;
  onOther.forward.dataFolder = other;
  onOther.forward.folders = {other + "\\ASCII", other + "\\CODE", other + "\\SLA"};
  const std::string line = "ALARM " + PayloadText(PayloadBytes("ZZ12345", 1, 4, {7, 10, 1, 2, 24}, 0));
  std::string journal;
  {
    HeldFile store(other + "/alarmin.adt", HeldFile::Hold::kExclusive);
    ASSERT_TRUE(store.Ok());
    auto core = Start(onOther);
    core->ParseAlarmLines(0, world.CaptureFile(CrLf({line})));
    ASSERT_EQ(core->Journal().Count(JournalState::kWaiting), 1u);
    journal = core->Journal().FilePath();
  }
  auto bytes = ReadBytes(journal);
  bytes[30] ^= 0xFF;  // within the data folder's text
  WriteBytes(journal, bytes);

  {
    auto core = Start(settings);
    for (int second = 0; second < 3; ++second) core->WalkMessageStore();
    EXPECT_EQ(core->Journal().Count(), 0u);
    EXPECT_NE(core->Journal().FilePath(), journal);
  }
  EXPECT_TRUE(StoredAlarmKeys(world.Data("alarmin.adt")).empty()) << "nothing through this folder's store";
  EXPECT_EQ(ExchangedInState(world.data, 0), 0);
  EXPECT_EQ(ReadBytes(journal), bytes) << "kept aside as it is";
  EXPECT_NE(ErrorLog().find("its notes are of another data folder; it is kept aside"), std::string::npos) << ErrorLog();

  auto core = Start(onOther);
  WalkUntilTheJournalIsEmpty(*core);
  EXPECT_EQ(core->Journal().Count(), 0u);
  EXPECT_EQ(StoredAlarmKeys(other + "/alarmin.adt").size(), 1u) << "stored once, in its own folder";
  EXPECT_EQ(ExchangedInState(other, 0), 1);
}

}  // namespace
}  // namespace korv
