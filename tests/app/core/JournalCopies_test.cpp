// The two copies of each note. One journal is recorded with a note of each kind (waiting, store
// write under way, stored with steps left, stored waiting for its site, an acknowledgement, one
// moved to another data folder) and a free place. Damaged in one copy only (a byte flipped,
// zeroed or set at random at every byte of the file, a copy zeroed whole or torn by a write cut
// short), a start reads every note as it was written, nothing marked damaged, and writes the
// damaged copy again. Damaged in both copies, a note keeps what the checks of its parts show to be
// whole (its kind and alarm, its store offset, its steps), is logged at each start and stays
// marked damaged on file until the road settled it (one whose parts are all whole is logged once
// and written again whole); a note zeroed in both copies is told from a
// free place and logged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "app/support/JournalFiles.h"

namespace korv {
namespace {

using namespace test;

constexpr auto kAck = JournalState::kAcknowledging;

// The forces of the file layer do nothing: these tests look at what a start reads, not at what
// reaches the disk, and make thousands of starts.
class NoForces {
 public:
  NoForces() : saved_(FileCalls()) {
    FileCalls().fdatasync = [](int) { return 0; };
    FileCalls().fsync = [](int) { return 0; };
  }
  ~NoForces() { FileCalls() = saved_; }
  NoForces(const NoForces&) = delete;
  NoForces& operator=(const NoForces&) = delete;

 private:
  FileSystemCalls saved_;
};

// The file's bytes written over in place (a truncated file written again would be made to reach
// the disk at once by some file systems: thousands of starts would wait for it).
void OverwriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  ::close(fd);
}

class JournalCopiesTest : public JournalTest {
 protected:
  // The recorded journal: before, and after the stored note's last mark.
  void Record() {
    auto journal = Open();
    journal->Add(NoteOf(1));
    JournalEntry appending = NoteOf(2, JournalState::kAppending);
    appending.storeOffset = 74;
    journal->Add(appending);
    JournalEntry stored = NoteOf(3, JournalState::kStored);
    stored.storeOffset = 111;
    stored.toDo = 0x4000000000000007;
    stored.done = 0x1;
    stored.enteredAt = 1700000003;
    const CAlarmJournal::Id storedId = journal->Add(stored);
    journal->Remove(journal->Add(NoteOf(9)));  // a free place
    JournalEntry ack = NoteOf(4, kAck);
    ack.storeOffset = 148;
    ack.toDo = 0x3;
    ack.done = 0x1;
    journal->Add(ack);
    JournalEntry moved = NoteOf(5, JournalState::kMoved);
    moved.movedTo = "/data/two";
    journal->Add(moved);
    JournalEntry later = NoteOf(6, JournalState::kStored);
    later.planLater = true;
    later.storeOffset = 185;
    journal->Add(later);
    ASSERT_TRUE(journal->Sync());
    path = journal->FilePath();
    before = ReadBytes(path);
    journal->Entry(storedId).done |= 0x2;
    journal->Save(storedId);
    ASSERT_TRUE(journal->Sync());
    recorded = ReadBytes(path);
    written = NotesOf(*journal);
    ASSERT_EQ(written.size(), 6u);
  }

  // A start on the file as given: its notes, and whether it is then whole again (each copy of
  // each place whole and the two alike).
  std::vector<std::string> StartOn(const std::vector<std::uint8_t>& file, bool* mended = nullptr) {
    OverwriteBytes(path, file);
    std::vector<std::string> notes = NotesOf(*Open());
    if (mended) *mended = Mended(ReadBytes(path));
    return notes;
  }

  static bool Mended(const std::vector<std::uint8_t>& file) {
    for (std::size_t place = 0; kJournalHeaderSize + (place + 1) * kJournalPlaceSize <= file.size(); ++place) {
      const ConstBytes c0 = CopyOf(file, place, 0);
      const ConstBytes c1 = CopyOf(file, place, 1);
      if (!std::equal(c0.begin(), c0.end(), c1.begin()) || ReadJournalPlace(ConstBytes(file).subspan(CopyOffset(place, 0), kJournalPlaceSize)).kind == JournalPlaceRead::kDamaged) {
        return false;
      }
    }
    return true;
  }

  std::string path;
  std::vector<std::uint8_t> before;
  std::vector<std::uint8_t> recorded;
  std::vector<std::string> written;
};

// ---- one copy damaged ---------------------------------------------------------------------------------

enum class ByteDamage { kFlip, kZero, kRandom };

class OneByteTest : public JournalCopiesTest, public ::testing::WithParamInterface<ByteDamage> {};

// Every byte of the file in turn (the header too: its notes tell its folder); each start reads
// every note as written, nothing damaged, and leaves each place whole in both copies.
TEST_P(OneByteTest, EveryByteOfTheFileLosesNothing) {
  LogAside log;
  NoForces noForces;
  Record();
  std::mt19937 random(20240203);
  for (std::size_t at = 0; at < recorded.size(); ++at) {
    std::vector<std::uint8_t> damaged = recorded;
    switch (GetParam()) {
      case ByteDamage::kFlip: damaged[at] ^= 0xFF; break;
      case ByteDamage::kZero: damaged[at] = 0; break;
      case ByteDamage::kRandom:
        damaged[at] = static_cast<std::uint8_t>(recorded[at] + 1 + std::uniform_int_distribution<int>(0, 254)(random));
        break;
    }
    bool mended = false;
    ASSERT_EQ(StartOn(damaged, &mended), written) << "the byte at " << at;
    ASSERT_TRUE(mended) << "the byte at " << at;
  }
  EXPECT_EQ(log.Lines("notes damaged"), 0) << log.Text();
  EXPECT_EQ(log.Lines("read as zeros"), 0) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Bytes, OneByteTest, ::testing::Values(ByteDamage::kFlip, ByteDamage::kZero, ByteDamage::kRandom),
                         [](const auto& info) {
                           return info.param == ByteDamage::kFlip ? "Flipped" : info.param == ByteDamage::kZero ? "Zeroed" : "SetAtRandom";
                         });

// Each copy of each place zeroed whole, or torn (a write of the stored note's last mark cut short:
// its first half new, the rest as before): the other copy holds the note.
TEST_F(JournalCopiesTest, ACopyZeroedOrTornLosesNothing) {
  LogAside log;
  NoForces noForces;
  Record();
  for (std::size_t place = 0; kJournalHeaderSize + (place + 1) * kJournalPlaceSize <= recorded.size(); ++place) {
    for (std::size_t copy = 0; copy < 2; ++copy) {
      SCOPED_TRACE("place " + std::to_string(place) + ", copy " + std::to_string(copy));
      std::vector<std::uint8_t> zeroed = recorded;
      std::fill_n(zeroed.begin() + static_cast<std::ptrdiff_t>(CopyOffset(place, copy)), kJournalCopySize, 0);
      EXPECT_EQ(StartOn(zeroed), written);
      std::vector<std::uint8_t> torn = recorded;
      std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(CopyOffset(place, copy) + kJournalCopySize / 2),
                  kJournalCopySize / 2, torn.begin() + static_cast<std::ptrdiff_t>(CopyOffset(place, copy) + kJournalCopySize / 2));
      EXPECT_EQ(StartOn(torn), written);
    }
  }
  EXPECT_EQ(log.Lines("damaged"), 0) << log.Text();
}

// ---- both copies damaged -------------------------------------------------------------------------

struct NoteDamage {
  const char* name;
  JournalState written;
  std::size_t at;  // in each copy
  std::uint8_t mask;
  std::size_t alsoAt;  // a second byte (0: none)
  std::uint8_t alsoMask;
  JournalState readAs;
  JournalDamage damage;  // what is not trusted
};

void PrintTo(const NoteDamage& c, std::ostream* os) { *os << c.name; }

constexpr JournalDamage kAlarm{true, false, false, false};
constexpr JournalDamage kUnknownKind{true, true, false, true};
constexpr JournalDamage kPosition{false, false, true, false};
constexpr JournalDamage kMarks{false, false, false, true};
constexpr JournalDamage kNone{};
constexpr auto kStored = JournalState::kStored;
constexpr auto kWaiting = JournalState::kWaiting;
constexpr auto kAppending = JournalState::kAppending;
constexpr auto kMoved = JournalState::kMoved;

const NoteDamage kNoteDamages[] = {
    {"AnAcknowledgementsStoreOffset", kAck, 41, 0x10, 0, 0, kAck, kPosition},
    {"AnAcknowledgementsSteps", kAck, 56, 0x01, 0, 0, kAck, kMarks},
    {"AnAcknowledgementsCheck", kAck, 252, 0x01, 0, 0, kAck, kNone},
    {"AnAcknowledgementsStateReadingStored", kAck, 0, 0x07, 0, 0, kAck, kAlarm},
    {"AnAcknowledgementsAlarmReadingUnacknowledged", kAck, 34, 0x01, 0, 0, kAck, kAlarm},
    {"AnAcknowledgementsStateAndFlags", kAck, 0, 0x07, 80, 0x20, kAppending, kUnknownKind},
    {"AStoredAlarmsStoreOffset", kStored, 41, 0x10, 0, 0, kAppending, kPosition},
    {"AStoredAlarmsSteps", kStored, 48, 0x04, 0, 0, kAppending, kMarks},
    {"AStoredAlarmsSequenceReadingTheOthers", kStored, 72, 0x03, 0, 0, kStored, kNone},
    {"AWaitingAlarmsSiteId", kWaiting, 3, 0x01, 0, 0, kAppending, kAlarm},
    {"AStoredAlarmsStateReadingAnAcknowledgement", kStored, 0, 0x07, 0, 0, kAppending, kAlarm},
    {"AStoredAlarmsAlarmReadingAcknowledged", kStored, 34, 0x01, 0, 0, kAppending, kAlarm},
    {"AStoredAlarmsStateAndFlags", kStored, 0, 0x07, 80, 0x20, kAppending, kUnknownKind},
    {"AWaitingAlarmsStateNoneWritten", kWaiting, 0, 0x46, 0, 0, kAppending, kAlarm},
    {"AMovedNotesFolder", kMoved, 120, 0x01, 0, 0, kMoved, kPosition},
    {"AMovedNotesState", kMoved, 0, 0x01, 0, 0, kMoved, kAlarm},
};

bool SameDamage(const JournalDamage& a, const JournalDamage& b) {
  return a.alarm == b.alarm && a.kind == b.kind && a.position == b.position && a.marks == b.marks;
}

class BothCopiesTest : public JournalTest, public ::testing::WithParamInterface<NoteDamage> {};

// A damaged note never turns into another kind: it keeps the kind its whole parts tell (its state
// and alarm, or its flags, written under the check of its steps), or, when neither is whole and
// its state and alarm's acknowledged byte disagree, it is logged with its alarm and kept as a note
// of unknown kind (read as a store write under way, which the road settles against the store). It
// stays marked damaged on file, in whole copies, through starts that end before it is settled;
// the write of the settled note clears the marks.
TEST_P(BothCopiesTest, KeepsWhatItsWholePartsTellAndStaysMarkedUntilSettled) {
  const NoteDamage& c = GetParam();
  LogAside log;
  std::string path;
  {
    auto journal = Open();
    journal->Add(NoteOf(1));
    JournalEntry note = NoteOf(2, c.written);
    note.storeOffset = c.written == kWaiting || c.written == kMoved ? -1 : 37;
    note.toDo = 3;
    note.done = 1;
    if (c.written == kMoved) note.movedTo = "/data/two";
    journal->Add(note);
    path = journal->FilePath();
  }
  auto bytes = ReadBytes(path);
  for (std::size_t copy = 0; copy < 2; ++copy) {
    bytes[CopyOffset(1, copy) + c.at] ^= c.mask;
    if (c.alsoAt != 0) bytes[CopyOffset(1, copy) + c.alsoAt] ^= c.alsoMask;
  }
  WriteBytes(path, bytes);

  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    auto again = Open();
    EXPECT_EQ(Alarms(*again, kWaiting), std::vector<AlarmRecord>{NoteOf(1).alarm});
    const std::vector<CAlarmJournal::Id> ids = again->InOrder(c.readAs);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(again->Count(), 2u);
    const JournalEntry& e = again->Entry(ids[0]);
    EXPECT_TRUE(SameDamage(e.damage, c.damage));
    if (!c.damage.marks) EXPECT_EQ(e.Left(), 0x2u) << "its marks count";
    if (!c.damage.alarm) EXPECT_EQ(e.alarm[AlarmField::siteId + 6], '2') << "its alarm is trusted";
    if (c.written == kMoved && !c.damage.position) EXPECT_EQ(e.movedTo, "/data/two");
    const auto file = ReadBytes(path);
    const JournalPlaceRead onFile = ReadJournalPlace(ConstBytes(file).subspan(CopyOffset(1, 0), kJournalPlaceSize));
    EXPECT_EQ(onFile.kind, JournalPlaceRead::kNote) << "written again whole";
    EXPECT_TRUE(SameDamage(onFile.entry.damage, c.damage)) << "marked damaged on file as it was read";
  }
  EXPECT_EQ(log.Lines("1 notes damaged"), c.damage.Any() ? 2 : 1) << log.Text();
  EXPECT_EQ(log.Lines("cannot tell an alarm's note from an acknowledgement"), c.damage.kind ? 2 : 0)
      << "logged at each start, with its alarm";

  auto settled = Open();
  const CAlarmJournal::Id id = settled->InOrder(c.readAs).at(0);
  settled->Entry(id).damage = {};
  settled->Save(id);
  ASSERT_TRUE(settled->Sync());
  EXPECT_FALSE(NoteOnFile(path, 1).damage.Any()) << "the marks go with the settled note's write";
  settled.reset();
  EXPECT_FALSE(Open()->Entry(id).damage.Any());
}

INSTANTIATE_TEST_SUITE_P(Damages, BothCopiesTest, ::testing::ValuesIn(kNoteDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A note zeroed in both copies is no free place: it is logged (its alarm cannot be told), and
// the place is written again as a free one.
TEST_F(JournalTest, ANoteZeroedInBothCopiesIsLogged) {
  LogAside log;
  std::string path;
  {
    auto journal = Open();
    journal->Add(NoteOf(1));
    journal->Add(NoteOf(2));
    path = journal->FilePath();
  }
  auto bytes = ReadBytes(path);
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(CopyOffset(0, 0)), kJournalPlaceSize, 0);
  WriteBytes(path, bytes);
  {
    auto journal = Open();
    EXPECT_EQ(Alarms(*journal, kWaiting), std::vector<AlarmRecord>{NoteOf(2).alarm});
  }
  EXPECT_EQ(log.Lines("1 places of notes read as zeros"), 1) << log.Text();
  const JournalPlaceRead mended = ReadJournalPlace(ConstBytes(ReadBytes(path)).subspan(CopyOffset(0, 0), kJournalPlaceSize));
  EXPECT_EQ(mended.kind, JournalPlaceRead::kFree);
  EXPECT_TRUE(mended.mirrored);
}

}  // namespace
}  // namespace korv
