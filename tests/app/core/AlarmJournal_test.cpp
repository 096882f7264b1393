// The journal of the alarms on their way: notes changed in place, found again by the next start,
// kept apart between instances on one working folder and between data folders, taken over from
// an instance that ended, and read from the files of earlier versions; the mail thread's marks.
// (The journal's failed writes: JournalFailures_test.cpp; its two copies and damaged notes:
// JournalCopies_test.cpp.)
#include "app/core/AlarmJournal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/support/JournalFiles.h"
#include "store/files/Crc32.h"
#include "store/files/FixedText.h"
#include "store/files/SafeStdioFile.h"
#include "store/support/ByteFiles.h"
#include "store/support/PowerCut.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

JournalEntry Entry(int i, JournalState state = JournalState::kWaiting) {
  JournalEntry e = NoteOf(i, state);
  e.alarm[AlarmField::acknowledged] = 0;  // each test sets it for its acknowledgements
  return e;
}

using AlarmJournalTest = JournalTest;

TEST_F(AlarmJournalTest, NotesChangedInPlaceAreFoundByTheNextStart) {
  auto journal = Open();
  const CAlarmJournal::Id a = journal->Add(Entry(1));
  const CAlarmJournal::Id b = journal->Add(Entry(2));
  const CAlarmJournal::Id c = journal->Add(Entry(3));
  JournalEntry& stored = journal->Entry(b);
  stored.state = JournalState::kStored;
  stored.storeOffset = 74;
  stored.toDo = 0x4000000000000007;
  stored.done = 0x2;
  journal->Save(b);
  journal->Remove(a);
  ASSERT_TRUE(journal->Sync());
  journal.reset();  // the notes stay

  auto again = Open();
  ASSERT_EQ(again->Count(), 2u);
  EXPECT_EQ(Alarms(*again, JournalState::kWaiting), std::vector<AlarmRecord>{Entry(3).alarm});
  const std::vector<CAlarmJournal::Id> open = again->InOrder(JournalState::kStored);
  ASSERT_EQ(open.size(), 1u);
  const JournalEntry& found = again->Entry(open[0]);
  EXPECT_EQ(found.alarm, Entry(2).alarm);
  EXPECT_EQ(found.storeOffset, 74);
  EXPECT_EQ(found.Left(), 0x4000000000000005u);
  EXPECT_EQ(found.enteredAt, 1700000002);
  EXPECT_TRUE(found.fromEarlierRun) << "its steps may have been done before the crash";
  static_cast<void>(c);
}

// The note of each place is in both of its copies once forced.
TEST_F(AlarmJournalTest, TheFileHoldsItsLayout) {
  auto journal = Open("/srv/data");
  JournalEntry e = Entry(5, JournalState::kAppending);
  e.storeOffset = 0x123456789;
  journal->Add(e);
  journal->Add(Entry(6));
  ASSERT_TRUE(journal->Sync());
  const auto bytes = ReadBytes(journal->FilePath());
  ASSERT_EQ(bytes.size(), kJournalHeaderSize + 2 * kJournalPlaceSize);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), std::string("KORVANE JOURNAL\0", 16));
  EXPECT_EQ(ReadU32(bytes, 16), 4u);
  EXPECT_EQ(ReadU32(bytes, 20), kJournalCopySize);
  EXPECT_EQ(ReadU32(bytes, 24), kJournalHeaderSize);
  EXPECT_EQ(ReadFixedText(bytes, 28, 100), "/srv/data");
  EXPECT_EQ(ReadU32(bytes, 508), Crc32(ConstBytes(bytes).first(508))) << "the header carries its check";
  const std::string folder = "/srv/data";
  for (std::size_t copy = 0; copy < 2; ++copy) {
    SCOPED_TRACE(copy);
    const ConstBytes first = CopyOf(bytes, 0, copy);
    EXPECT_EQ(first[0], 2) << "the store write under way";
    EXPECT_TRUE(std::equal(e.alarm.begin(), e.alarm.end(), first.begin() + 1));
    EXPECT_EQ(ReadU32(first, 40), 0x23456789u);
    EXPECT_EQ(ReadU32(first, 44), 1u);
    EXPECT_EQ(ReadU32(first, 64), 1700000005u);
    EXPECT_EQ(ReadU32(first, 72), 1u) << "arrival sequence";
    EXPECT_EQ(first[80], 0) << "no flag";
    EXPECT_EQ(ReadU32(first, 84), Crc32(ConstBytes(reinterpret_cast<const std::uint8_t*>(folder.data()), folder.size())))
        << "the data folder's tag";
    EXPECT_GT(ReadU32(first, 88), 0u) << "the number of its version";
    EXPECT_EQ(ReadU32(first, 96), Crc32(first.first(40))) << "its kind and alarm carry their check";
    EXPECT_EQ(ReadU32(first, 100), Crc32(first.subspan(40, 8))) << "so does its store offset";
    EXPECT_EQ(ReadU32(first, 252), Crc32(first.first(252))) << "and the whole copy";
    EXPECT_EQ(CopyOf(bytes, 1, copy)[0], 1) << "waiting for the store";
  }
  static_assert(4096 % kJournalPlaceSize == 0 && kJournalHeaderSize % kJournalPlaceSize == 0,
                "a place never crosses a page");
}

TEST_F(AlarmJournalTest, AJournalWithNothingInItGoesWithItsInstance) {
  auto journal = Open();
  journal->Remove(journal->Add(Entry(1)));
  EXPECT_EQ(fs::file_size(journal->FilePath()), kJournalHeaderSize);
  journal.reset();
  EXPECT_TRUE(JournalFiles().empty());
}

TEST_F(AlarmJournalTest, ARunningInstancesNotesAreNeverTaken) {
  auto first = Open();
  first->Add(Entry(1));
  auto second = Open();
  EXPECT_NE(second->FilePath(), first->FilePath());
  EXPECT_EQ(second->Count(), 0u);
  second->Add(Entry(2));
  EXPECT_EQ(Alarms(*first, JournalState::kWaiting), std::vector<AlarmRecord>{Entry(1).alarm});
  EXPECT_EQ(JournalFiles(), (std::vector<std::string>{"alarmin-1.jnl", "alarmin-2.jnl"}));
}

TEST_F(AlarmJournalTest, AnEndedInstancesNotesAreTakenOverOnceByTheNextStart) {
  auto first = Open();
  auto second = Open();
  second->Add(Entry(2));
  second->Add(Entry(3));
  second.reset();  // ends with alarms waiting
  first.reset();   // ends with nothing: its file goes
  EXPECT_EQ(JournalFiles(), std::vector<std::string>{"alarmin-2.jnl"});

  auto next = Open();
  EXPECT_EQ(Alarms(*next, JournalState::kWaiting), (std::vector<AlarmRecord>{Entry(2).alarm, Entry(3).alarm}));
  EXPECT_EQ(JournalFiles(), std::vector<std::string>{"alarmin-1.jnl"}) << "the taken file is gone";
  auto other = Open();
  EXPECT_EQ(other->Count(), 0u) << "taken once";
}

// A note the journal holds of an alarm hides no other note of that alarm: an ended instance's
// stored note with steps left is taken beside this instance's waiting note of the same alarm.
TEST_F(AlarmJournalTest, AWaitingNoteHidesNoOtherNoteOfTheSameAlarm) {
  {
    auto first = Open();
    auto second = Open();
    first->Add(Entry(1));
    JournalEntry stored = Entry(1, JournalState::kStored);
    stored.storeOffset = 37;
    stored.toDo = 0x3;
    second->Add(stored);
  }
  ASSERT_EQ(JournalFiles(), (std::vector<std::string>{"alarmin-1.jnl", "alarmin-2.jnl"}));
  auto next = Open();
  EXPECT_EQ(Alarms(*next, JournalState::kWaiting), std::vector<AlarmRecord>{Entry(1).alarm});
  ASSERT_EQ(next->InOrder(JournalState::kStored).size(), 1u) << "its steps are left to do";
  EXPECT_EQ(next->Entry(next->InOrder(JournalState::kStored)[0]).Left(), 0x3u);
  EXPECT_EQ(JournalFiles(), std::vector<std::string>{"alarmin-1.jnl"});
}

TEST_F(AlarmJournalTest, NotesOfAnotherDataFolderWaitForAnInstanceOnThatFolder) {
  Open("/data/one")->Add(Entry(1));
  auto elsewhere = Open("/data/two");
  EXPECT_EQ(elsewhere->Count(), 0u);
  EXPECT_EQ(elsewhere->FilePath(), dir / "alarmin-2.jnl") << "the other folder's file is not claimed";
  elsewhere.reset();
  auto home = Open("/data/one");
  EXPECT_EQ(Alarms(*home, JournalState::kWaiting), std::vector<AlarmRecord>{Entry(1).alarm});
}

TEST_F(AlarmJournalTest, AnOlderVersionsWaitingAlarmsAreTakenOver) {
  std::vector<std::uint8_t> older;
  for (int i : {7, 8}) {
    const AlarmRecord alarm = Entry(i).alarm;
    older.insert(older.end(), alarm.begin(), alarm.end());
  }
  WriteBytes(dir / kOlderWaitingFileName, older);
  auto journal = Open();
  EXPECT_EQ(Alarms(*journal, JournalState::kWaiting), (std::vector<AlarmRecord>{Entry(7).alarm, Entry(8).alarm}));
  EXPECT_FALSE(fs::exists(dir / kOlderWaitingFileName));
}

TEST_F(AlarmJournalTest, ARemoteInstanceKeepsItsNotesInMemory) {
  CAlarmJournal journal(dir.Path(), "/data", false);
  journal.Add(Entry(1));
  EXPECT_EQ(journal.Count(), 1u);
  EXPECT_TRUE(journal.FilePath().empty());
  EXPECT_TRUE(JournalFiles().empty());
}

// ---- the mail thread's marks ---------------------------------------------------------------------

// The mail thread marks an e-mail done in the note on file at once (a crash now keeps the mark),
// also in a note the last run left, whose place this run has not written yet.
TEST_F(AlarmJournalTest, AMailMarkReachesTheFileAtOnceAlsoForANoteOfTheLastRun) {
  JournalEntry stored = Entry(7, JournalState::kStored);
  stored.toDo = 0x6;
  Open()->Add(stored);
  auto again = Open();
  const CAlarmJournal::Id id = again->InOrder(JournalState::kStored).at(0);
  std::thread([&] { again->MarkMailed(id, again->Entry(id).sequence, 0x2); }).join();
  EXPECT_EQ(again->Mailed(id), 0x2u) << "the owner folds it in";
  auto third = Open("/data");  // what a crash now would leave: another instance reads the file
  EXPECT_EQ(third->Count(), 0u) << "a running instance's notes are not taken";
  third.reset();
  EXPECT_EQ(NoteOnFile(again->FilePath()).done, 0x2u) << "the e-mail's step marked done on file";
}

// A mark for a note that left meanwhile (its place given to another note) marks nothing.
TEST_F(AlarmJournalTest, AMailMarkOfANoteThatLeftMarksNothing) {
  auto journal = Open();
  JournalEntry stored = Entry(7, JournalState::kStored);
  stored.toDo = 0x6;
  const CAlarmJournal::Id id = journal->Add(stored);
  const std::uint64_t sequence = journal->Entry(id).sequence;
  journal->Add(Entry(8));
  journal->Remove(id);
  const CAlarmJournal::Id reused = journal->Add(stored);
  ASSERT_EQ(reused, id);
  journal->MarkMailed(id, sequence, 0x2);
  EXPECT_EQ(journal->Mailed(id), 0u);
  EXPECT_FALSE(journal->Holds(id, sequence));
  ASSERT_TRUE(journal->Sync());
  EXPECT_EQ(NoteOnFile(journal->FilePath(), id).done, 0u);
}

// The mail thread forces nothing: its mark goes to disk with the owner's next forced write, and
// whatever state a power cut after that Sync leaves, the mark is on disk.
TEST_F(AlarmJournalTest, AMailMarkIsForcedByTheOwnersNextSync) {
  std::string path;
  {
    auto journal = Open();
    JournalEntry stored = Entry(7, JournalState::kStored);
    stored.toDo = 0x6;
    journal->Add(stored);
    ASSERT_TRUE(journal->Sync());
    path = journal->FilePath();
  }  // the note stays for the next start
  ScratchFolder side;
  PowerCut cut(side / "side", {dir.Path()});
  ASSERT_EQ(RunWithPowerCut(cut,
                            [this] {
                              auto journal = Open();
                              const CAlarmJournal::Id own = journal->InOrder(JournalState::kStored).at(0);
                              const auto saved = FileCalls().fdatasync;
                              std::set<std::thread::id> forcers;
                              FileCalls().fdatasync = [&](int fd) {
                                forcers.insert(std::this_thread::get_id());
                                return saved(fd);
                              };
                              std::thread mail([&] { journal->MarkMailed(own, journal->Entry(own).sequence, 0x2); });
                              mail.join();
                              if (!forcers.empty() || journal->Mailed(own) != 0x2 || !journal->Sync()) ::_exit(4);
                              if (forcers != std::set<std::thread::id>{std::this_thread::get_id()}) ::_exit(5);
                              ::_exit(0);  // the power goes now
                            }),
            ChildEnd::kFinished);
  for (const PowerCutState& state : cut.States(kEveryPowerCutModel)) {
    SCOPED_TRACE(::testing::PrintToString(state));
    const PowerCutLoss loss = cut.LoseUnforced(state);
    EXPECT_TRUE(loss.Undone()) << loss;
    EXPECT_EQ(NoteOnFile(path).done, 0x2u) << "the e-mail's mark is on disk";
  }
  cut.Forget();
}

TEST_F(AlarmJournalTest, ADamagedHeaderLosesNoNote) {
  LogAside log;
  std::string path;
  {
    auto journal = Open();
    journal->Add(Entry(4));
    path = journal->FilePath();
  }
  auto bytes = ReadBytes(path);
  bytes[30] ^= 0xFF;  // within the data folder's text
  WriteBytes(path, bytes);
  auto again = Open();
  EXPECT_EQ(Alarms(*again, JournalState::kWaiting), std::vector<AlarmRecord>{Entry(4).alarm});
  EXPECT_EQ(log.Lines("header is damaged"), 1);
  const auto rewritten = ReadBytes(path);
  EXPECT_EQ(ReadFixedText(rewritten, 28, 100), "/data");
  EXPECT_EQ(ReadU32(rewritten, 508), Crc32(ConstBytes(rewritten).first(508)));
}

void Damage(const std::string& path, std::size_t at, std::uint8_t mask) {
  auto bytes = ReadBytes(path);
  bytes[at] ^= mask;
  WriteBytes(path, bytes);
}

// ---- files of the earlier layouts ----------------------------------------------------------------

// A journal as an earlier version wrote it, one 128-byte record a place: version 1 without checks,
// versions 2 and 3 with checks and acknowledgements, none with a folder tag or a damaged mark.
constexpr std::size_t kOlderRecord = 128;
constexpr auto kAck = JournalState::kAcknowledging;
std::vector<std::uint8_t> OlderJournal(std::uint32_t version, const std::vector<JournalEntry>& notes) {
  std::vector<std::uint8_t> file(kJournalHeaderSize, 0);
  std::copy_n("KORVANE JOURNAL", 16, file.begin());
  WriteU32(file, 16, version);
  WriteU32(file, 20, kOlderRecord);
  WriteU32(file, 24, kJournalHeaderSize);
  WriteFixedText(file, 28, 100, "/data");
  if (version > 1) WriteU32(file, 508, Crc32(ConstBytes(file).first(508)));
  std::uint32_t sequence = 1;
  for (const JournalEntry& e : notes) {
    std::vector<std::uint8_t> r(kOlderRecord, 0);
    r[0] = static_cast<std::uint8_t>(e.state);
    std::copy(e.alarm.begin(), e.alarm.end(), r.begin() + 1);
    WriteU32(r, 40, static_cast<std::uint32_t>(e.storeOffset));
    WriteU32(r, 44, e.storeOffset < 0 ? 0xFFFFFFFFu : 0);
    WriteU32(r, 48, static_cast<std::uint32_t>(e.toDo));
    WriteU32(r, 56, static_cast<std::uint32_t>(e.done));
    WriteU32(r, 72, sequence++);
    if (version > 1) WriteU32(r, 124, Crc32(ConstBytes(r).first(124)));
    file.insert(file.end(), r.begin(), r.end());
  }
  return file;
}

class OlderJournalTest : public AlarmJournalTest, public ::testing::WithParamInterface<std::uint32_t> {};

// Taken over as an ended instance's journal is, into a journal of the current layout: the file of
// the earlier layout is left whole until the new one holds its notes on disk, and then goes.
TEST_P(OlderJournalTest, ItsNotesAreReadAsTheyAreAndWrittenAgainInTheCurrentLayout) {
  LogAside log;
  std::vector<JournalEntry> notes = {Entry(1), Entry(2, JournalState::kStored)};
  notes[1].storeOffset = 74;
  notes[1].toDo = 7;
  notes[1].done = 2;
  if (GetParam() > 1) {
    notes.push_back(Entry(3, kAck));
    notes[2].alarm[AlarmField::acknowledged] = 1;
    notes[2].storeOffset = 111;
    notes[2].toDo = 3;
  }
  WriteBytes(dir / "alarmin-1.jnl", OlderJournal(GetParam(), notes));

  auto journal = Open();
  ASSERT_EQ(journal->Count(), notes.size());
  for (JournalState state : {JournalState::kWaiting, JournalState::kStored, kAck}) {
    for (CAlarmJournal::Id id : journal->InOrder(state)) {
      const JournalEntry& e = journal->Entry(id);
      const JournalEntry& written = notes.at(id);
      EXPECT_EQ(e.alarm, written.alarm);
      EXPECT_EQ(e.state, written.state);
      EXPECT_EQ(e.storeOffset, written.storeOffset);
      EXPECT_EQ(e.Left(), written.Left());
      EXPECT_FALSE(e.damage.Any());
    }
  }
  EXPECT_EQ(journal->InOrder(kAck).size(), GetParam() > 1 ? 1u : 0u);
  EXPECT_EQ(JournalFiles(), std::vector<std::string>{"alarmin-2.jnl"}) << "the earlier layout's file went";
  const auto file = ReadBytes(journal->FilePath());
  EXPECT_EQ(ReadU32(file, 16), 4u);
  for (std::size_t place = 0; place < notes.size(); ++place) {
    for (std::size_t copy = 0; copy < 2; ++copy) {
      const ConstBytes note = CopyOf(file, place, copy);
      EXPECT_EQ(ReadU32(note, 252), Crc32(note.first(252)));
      EXPECT_NE(ReadU32(note, 84), 0u) << "the folder's tag";
    }
  }
  EXPECT_EQ(log.Lines("damaged"), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, OlderJournalTest, ::testing::Values(1u, 2u, 3u),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

// ---- a journal whose header is damaged -----------------------------------------------------------

struct HeaderDamage {
  const char* name;
  std::size_t at;
  std::uint8_t mask;
};

void PrintTo(const HeaderDamage& c, std::ostream* os) { *os << c.name; }

const HeaderDamage kHeaderDamages[] = {
    {"ItsFolderText", 30, 0xFF},
    {"ItsCheck", 508, 0x01},
    {"ItsVersionReadingTheFirst", 16, 0x05},
    {"ItsLayout", 2, 0x20},
};

class DamagedHeaderTest : public AlarmJournalTest, public ::testing::WithParamInterface<HeaderDamage> {};

// Its notes' store offsets, requests and files are its own folder's: a start on another folder
// neither claims nor takes it (logged) and leaves it as it is; a start on its own folder, told by
// the tags of its whole records, takes it and writes its header again.
TEST_P(DamagedHeaderTest, AnotherFoldersJournalIsKeptAsideUntilAStartOfItsOwnFolderTakesIt) {
  LogAside log;
  {
    auto one = Open("/data/one");
    JournalEntry stored = Entry(1, JournalState::kStored);
    stored.storeOffset = 37;
    one->Add(stored);
    one->Add(Entry(2));
  }
  const std::string path = dir / "alarmin-1.jnl";
  Damage(path, GetParam().at, GetParam().mask);
  const auto damaged = ReadBytes(path);
  {
    auto two = Open("/data/two");
    EXPECT_EQ(two->Count(), 0u);
    EXPECT_EQ(two->FilePath(), dir / "alarmin-2.jnl");
  }
  EXPECT_EQ(log.Lines("its notes are of another data folder; it is kept aside"), 1);
  EXPECT_EQ(ReadBytes(path), damaged) << "left as it is";

  auto one = Open("/data/one");
  EXPECT_EQ(one->FilePath(), path);
  EXPECT_EQ(Alarms(*one, JournalState::kWaiting), std::vector<AlarmRecord>{Entry(2).alarm});
  ASSERT_EQ(one->InOrder(JournalState::kStored).size(), 1u);
  EXPECT_EQ(one->Entry(one->InOrder(JournalState::kStored)[0]).storeOffset, 37);
  const auto rewritten = ReadBytes(path);
  EXPECT_EQ(ReadFixedText(rewritten, 28, 100), "/data/one");
  EXPECT_EQ(ReadU32(rewritten, 16), 4u);
  EXPECT_EQ(ReadU32(rewritten, 508), Crc32(ConstBytes(rewritten).first(508)));
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedHeaderTest, ::testing::ValuesIn(kHeaderDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// With its header's folder text and every record damaged nothing tells the journal's folder: no
// folder takes it, each start logs it.
TEST_F(AlarmJournalTest, AJournalWhoseFolderCannotBeToldIsKeptAsideByEveryFolder) {
  LogAside log;
  {
    auto journal = Open("/data");
    journal->Add(Entry(3));
  }
  const std::string path = dir / "alarmin-1.jnl";
  Damage(path, 30, 0xFF);
  Damage(path, kJournalHeaderSize + 252, 0x01);  // the check of each copy of the note
  Damage(path, kJournalHeaderSize + kJournalCopySize + 252, 0x01);
  for (const char* folder : {"/data", "/elsewhere"}) {
    auto journal = Open(folder);
    EXPECT_EQ(journal->Count(), 0u) << folder;
    EXPECT_NE(journal->FilePath(), path);
  }
  EXPECT_EQ(log.Lines("its data folder cannot be told; it is kept aside"), 2);
  EXPECT_TRUE(fs::exists(path));
}

// Notes taken over from an ended instance are kept only once they are on disk here: a journal that
// cannot be written takes nothing (its notes would be done now and again at the next start).
TEST_F(AlarmJournalTest, ATakeOverThatCannotWriteLeavesTheEndedJournalForLater) {
  LogAside log;
  {
    auto first = Open();
    auto second = Open();
    second->Add(Entry(5));
    second->Add(Entry(6));
  }
  ASSERT_EQ(JournalFiles(), std::vector<std::string>{"alarmin-2.jnl"});
  const auto saved = FileCalls().pwrite;
  FileCalls().pwrite = [](int, const void*, std::size_t, off_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  {
    auto full = Open();
    EXPECT_EQ(full->Count(), 0u) << "nothing of the ended journal is kept in memory";
  }
  FileCalls().pwrite = saved;
  EXPECT_TRUE(fs::exists(dir / "alarmin-2.jnl"));
  auto later = Open();
  EXPECT_EQ(Alarms(*later, JournalState::kWaiting), (std::vector<AlarmRecord>{Entry(5).alarm, Entry(6).alarm}));
  EXPECT_EQ(JournalFiles(), std::vector<std::string>{"alarmin-1.jnl"});
}

}  // namespace
}  // namespace korv
