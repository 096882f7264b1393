// One journal taken mid-run, damaged and started again. The run leaves two stored alarms whose SMS
// and downloads wait for the request file (their files and exchange records done), the
// acknowledgement of one of them waiting for the store, and an alarm waiting for the store. Each
// byte of the journal in turn is flipped, zeroed or set at random, in one copy of its place or at
// the same place of both copies; and each copy is zeroed whole or torn (its second half garbage,
// as a write cut short leaves it). Each is followed by a start that runs until nothing is left.
// With one copy damaged nothing is lost, twice or half done: every alarm stored once with each
// step once, and the acknowledgement in the store and the exchange file. With both copies damaged
// no alarm is stored twice, no SMS request, download or forwarded file is made twice, every stored
// alarm has each step, the acknowledgement is never half done, and the damage is logged. A damage
// that reads as one started on before (the same notes, the same parts untrusted) starts as that
// one did, and is not started again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "app/support/HeldFile.h"
#include "app/support/JournalFiles.h"
#include "app/support/RoadWorld.h"
#include "store/files/FixedText.h"
#include "store/support/ByteFiles.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;
constexpr std::size_t kAlarms = 3;
constexpr std::size_t kPlaces = 4;  // two stored alarms, the acknowledgement, the waiting alarm

enum class Damage { kFlip, kZero, kRandom };
enum class Copies { kOne, kBoth };

struct DamageCase {
  const char* name;
  Damage damage;
  Copies copies;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefaultFileEnvironment().errorLogPath = aside / "FileErrors.txt";
    settings = WriteRoadWorld(world);
    settings.list.secondDataFolderOn = false;
    fs::remove(world.Data("msgstore.sms"));
    Record();
    fs::copy(world.dir.Path(), pristine / "world", fs::copy_options::recursive);
  }

  void Record() {
    HeldFile requests(world.Data("allusers/remoterequest.001"), HeldFile::Hold::kExclusive);
    ASSERT_TRUE(requests.Ok());
    FakeAlarmWindow window;
    CAlarmCore core(settings, world.texts, window);
    LoadListAsAtStart(core);
    ASSERT_EQ(core.ParseAlarmLines(0, world.CaptureFile(CrLf({RoadCodedLineOf(0), RoadCodedLineOf(1)}))), 2);
    for (int second = 0; second < 2; ++second) core.WalkMessageStore();
    LoadListAsAtStart(core);
    HeldFile store(world.Data("alarmin.adt"), HeldFile::Hold::kExclusive);
    ASSERT_TRUE(store.Ok());
    ASSERT_NE(core.GetAlarmList().First(), nullptr);
    core.AcknowledgeAlarm(*core.GetAlarmList().First());
    ASSERT_EQ(core.ParseAlarmLines(0, world.CaptureFile(CrLf({RoadCodedLineOf(2)}))), 1);
    core.WalkMessageStore();
    ASSERT_EQ(core.Journal().Count(JournalState::kStored), 2u);
    ASSERT_EQ(core.Journal().Count(JournalState::kAcknowledging), 1u);
    ASSERT_EQ(core.Journal().Count(JournalState::kWaiting), 1u);
    journal = core.Journal().FilePath();
  }

  // The world as recorded, with the journal's bytes given.
  void Reset(const std::vector<std::uint8_t>& journalBytes) {
    for (const auto& entry : fs::directory_iterator(world.dir.Path())) fs::remove_all(entry.path());
    fs::copy(pristine / "world", world.dir.Path(), fs::copy_options::recursive);
    WriteBytes(journal, journalBytes);
    WriteBytes(aside / "FileErrors.txt", {});
  }

  std::vector<std::uint8_t> Recorded() const { return ReadBytes((pristine / "world" / fs::path(journal).filename()).string()); }

  // What a start reads of the journal: whether it is a journal of the data folder and whole, and
  // each place's kind, note and untrusted parts.
  std::string ReadAs(const std::vector<std::uint8_t>& bytes) const {
    const JournalHeaderRead header = ReadJournalHeader(bytes);
    std::string read = std::to_string(header.kind) + std::to_string(JournalOfFolder(header, settings.list.dataFolder));
    for (const JournalPlaceRead& place : ReadJournalPlaces(bytes, header)) {
      const JournalDamage& d = place.entry.damage;
      read += "|" + std::to_string(place.kind) + NoteText(place.entry) + std::to_string(d.alarm) +
              std::to_string(d.kind) + std::to_string(d.position) + std::to_string(d.marks);
    }
    return read;
  }

  // A start that runs until nothing is left to do.
  void Restart() {
    FakeAlarmWindow window;
    CAlarmCore core(settings, world.texts, window);
    LoadListAsAtStart(core);
    SecondsUntilNothingIsLeft(core);
    EXPECT_EQ(core.Journal().Count(), 0u) << "nothing left to do";
  }

  // Each stored alarm once with each of its steps once; all of them when nothing may be lost. The
  // acknowledgement reached the store and the map program (its exchange record done: its place
  // in the file is free for the next alarm's), never only one of them.
  void ExpectEachStepOnce(bool all) {
    const auto stored = StoredAlarmKeys(world.Data("alarmin.adt"));
    EXPECT_TRUE(EachOnce(stored)) << "no alarm stored twice";
    if (all) EXPECT_EQ(stored.size(), kAlarms);
    EXPECT_GE(stored.size(), kAlarms - 1) << "the stored alarms stay stored";
    const std::size_t n = stored.size();
    // The steps of the sites the database knows: a waiting alarm whose site id was damaged in both
    // copies is entered as it reads, as an alarm of an unknown site (only its exchange record).
    const std::size_t known = static_cast<std::size_t>(std::count_if(stored.begin(), stored.end(), [](const std::string& k) {
      return std::any_of(std::begin(kRoadSites), std::end(kRoadSites), [&](const char* site) { return k.starts_with(site + std::string(1, '\0')); });
    }));
    if (all) EXPECT_EQ(known, kAlarms);
    const std::multiset<std::string> calls = CallJobs(world.Data("allusers/remoterequest.001"));
    EXPECT_EQ(calls.size(), 3 * known) << "two SMS and a download an alarm";
    EXPECT_TRUE(EachOnce(calls)) << "no job for the call program twice";
    for (const char* folder : {"ASCII", "CODE"}) EXPECT_EQ(FilesIn(world.Data(folder)), known) << folder;
    const auto bytes = ReadBytes(world.Data("alarmin.adt"));
    std::set<std::string> acknowledged;
    for (std::size_t at = 0; at + 37 <= bytes.size(); at += 37) {
      if (bytes[at + 34] != 0) acknowledged.insert(ReadFixedText(bytes, at + 1, 24));
    }
    EXPECT_EQ(acknowledged.size(), 1u) << "the acknowledgement reached the store";
    std::multiset<std::string> waiting;  // the sites of the exchange records the map program has still to see
    for (const std::string& k : ExchangedAlarms(world.Data("gisxport/alarm.occ"))) {
      if (k[0] == '0') waiting.insert(k.substr(2, k.find(':', 2) - 2));
    }
    EXPECT_EQ(waiting.size(), n - 1) << "each alarm's exchange record once, the acknowledged one's done";
    EXPECT_TRUE(EachOnce(waiting));
    for (const std::string& site : acknowledged) EXPECT_EQ(waiting.count(site), 0u) << site << ": half acknowledged";
  }

  std::string ErrorLog() const {
    const auto b = ReadBytes(aside / "FileErrors.txt");
    return std::string(b.begin(), b.end());
  }

  // Starts on the damaged journal, unless it reads as one started on before.
  void StartOn(const std::vector<std::uint8_t>& damaged, bool all, const std::string& what) {
    if (!started.insert(ReadAs(damaged)).second) return;
    SCOPED_TRACE(what);
    Reset(damaged);
    Restart();
    ExpectEachStepOnce(all);
    if (!all) {
      const std::string log = ErrorLog();
      const bool logged = log.find("notes damaged") != std::string::npos ||
                          log.find("header is damaged") != std::string::npos ||
                          log.find("read as zeros") != std::string::npos;
      EXPECT_TRUE(logged || damaged == Recorded()) << "the damage is logged: " << log;
    }
  }

  AlarmWorld world;
  ScratchFolder aside;
  fs::path pristine = fs::path(aside.Path());
  AlarmCoreSettings settings;
  std::string journal;
  std::set<std::string> started;  // what the journals started on read as
};

class ByteDamageTest : public DamagedJournalTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ByteDamageTest, EveryByteOfTheJournal) {
  const std::vector<std::uint8_t> recorded = Recorded();
  ASSERT_EQ(recorded.size(), kJournalHeaderSize + kPlaces * kJournalPlaceSize);
  std::mt19937 random(4711);
  const auto damaged = [&](std::vector<std::uint8_t> bytes, std::size_t at) {
    switch (GetParam().damage) {
      case Damage::kFlip: bytes[at] ^= 0xFF; break;
      case Damage::kZero: bytes[at] = 0; break;
      case Damage::kRandom:
        bytes[at] = static_cast<std::uint8_t>(bytes[at] + 1 + std::uniform_int_distribution<int>(0, 254)(random));
        break;
    }
    return bytes;
  };
  if (GetParam().copies == Copies::kOne) {
    for (std::size_t at = 0; at < recorded.size(); ++at) StartOn(damaged(recorded, at), true, "byte " + std::to_string(at));
  } else {
    for (std::size_t place = 0; place < kPlaces; ++place) {
      for (std::size_t at = 0; at < kJournalCopySize; ++at) {
        std::vector<std::uint8_t> bytes = damaged(recorded, CopyOffset(place, 0) + at);
        bytes[CopyOffset(place, 1) + at] = bytes[CopyOffset(place, 0) + at];
        StartOn(bytes, false, "place " + std::to_string(place) + ", byte " + std::to_string(at) + " of both copies");
      }
    }
  }
  EXPECT_GE(started.size(), 1u);
}

const DamageCase kDamageCases[] = {
    {"FlippedInOneCopy", Damage::kFlip, Copies::kOne},
    {"ZeroedInOneCopy", Damage::kZero, Copies::kOne},
    {"SetAtRandomInOneCopy", Damage::kRandom, Copies::kOne},
    {"FlippedInBothCopies", Damage::kFlip, Copies::kBoth},
    {"ZeroedInBothCopies", Damage::kZero, Copies::kBoth},
    {"SetAtRandomInBothCopies", Damage::kRandom, Copies::kBoth},
};

INSTANTIATE_TEST_SUITE_P(Damages, ByteDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each copy of each place zeroed whole or torn: the other copy holds the note. Both copies of a
// place zeroed: the note is logged, and no alarm is stored twice.
TEST_F(DamagedJournalTest, CopiesZeroedOrTornWhole) {
  const std::vector<std::uint8_t> recorded = Recorded();
  for (std::size_t place = 0; place < kPlaces; ++place) {
    for (std::size_t copy = 0; copy < 2; ++copy) {
      const std::string where = "place " + std::to_string(place) + ", copy " + std::to_string(copy);
      std::vector<std::uint8_t> zeroed = recorded;
      std::fill_n(zeroed.begin() + static_cast<std::ptrdiff_t>(CopyOffset(place, copy)), kJournalCopySize, 0);
      StartOn(zeroed, true, where + " zeroed");
      std::vector<std::uint8_t> torn = recorded;
      std::fill_n(torn.begin() + static_cast<std::ptrdiff_t>(CopyOffset(place, copy) + kJournalCopySize / 2),
                  kJournalCopySize / 2, 0xA5);
      StartOn(torn, true, where + " torn");
    }
    std::vector<std::uint8_t> bothZeroed = recorded;
    std::fill_n(bothZeroed.begin() + static_cast<std::ptrdiff_t>(CopyOffset(place, 0)), kJournalPlaceSize, 0);
    started.erase(ReadAs(bothZeroed));
    Reset(bothZeroed);
    Restart();
    const auto stored = StoredAlarmKeys(world.Data("alarmin.adt"));
    EXPECT_TRUE(EachOnce(stored)) << "place " << place << " zeroed in both copies";
    EXPECT_NE(ErrorLog().find("1 places of notes read as zeros"), std::string::npos) << ErrorLog();
  }
}

}  // namespace
}  // namespace korv
