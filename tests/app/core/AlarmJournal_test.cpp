// The journal of the alarms on their way: notes changed in place, found again by the next start,
// kept apart between instances on one working folder and between data folders, taken over from
// an instance that ended, and read from an older version's list of waiting alarms.
#include "app/core/AlarmJournal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/support/AlarmStoreBytes.h"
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
  JournalEntry e;
  e.state = state;
  e.alarm = Alarm("AB1234" + std::to_string(i), {0, static_cast<std::uint8_t>(i), 9, 1, 2, 24}, 4, 0);
  e.enteredAt = 1700000000 + i;
  return e;
}

class AlarmJournalTest : public ::testing::Test {
 protected:
  std::unique_ptr<CAlarmJournal> Open(const std::string& dataFolder = "/data") {
    return std::make_unique<CAlarmJournal>(dir.Path(), dataFolder, true);
  }
  std::vector<std::string> JournalFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<AlarmRecord> Alarms(const CAlarmJournal& j, JournalState state) {
    std::vector<AlarmRecord> alarms;
    for (CAlarmJournal::Id id : j.InOrder(state)) alarms.push_back(j.Entry(id).alarm);
    return alarms;
  }

  ScratchFolder dir;
};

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
  journal.reset();  // as a crash leaves it: the notes stay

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

TEST_F(AlarmJournalTest, TheFileHoldsItsLayout) {
  auto journal = Open("/srv/data");
  JournalEntry e = Entry(5, JournalState::kAppending);
  e.storeOffset = 0x123456789;
  journal->Add(e);
  journal->Add(Entry(6));
  const auto bytes = ReadBytes(journal->FilePath());
  ASSERT_EQ(bytes.size(), kJournalHeaderSize + 2 * kJournalRecordSize);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), std::string("KORVANE JOURNAL\0", 16));
  EXPECT_EQ(ReadU32(bytes, 16), 3u);
  EXPECT_EQ(ReadU32(bytes, 20), kJournalRecordSize);
  EXPECT_EQ(ReadU32(bytes, 24), kJournalHeaderSize);
  EXPECT_EQ(ReadFixedText(bytes, 28, 100), "/srv/data");
  const ConstBytes first = ConstBytes(bytes).subspan(kJournalHeaderSize, kJournalRecordSize);
  EXPECT_EQ(first[0], 2) << "the store write under way";
  EXPECT_TRUE(std::equal(e.alarm.begin(), e.alarm.end(), first.begin() + 1));
  EXPECT_EQ(ReadU32(first, 40), 0x23456789u);
  EXPECT_EQ(ReadU32(first, 44), 1u);
  EXPECT_EQ(ReadU32(first, 64), 1700000005u);
  EXPECT_EQ(ReadU32(first, 72), 1u) << "arrival sequence";
  EXPECT_EQ(first[80], 0) << "no flag";
  const std::string folder = "/srv/data";
  EXPECT_EQ(ReadU32(first, 84), Crc32(ConstBytes(reinterpret_cast<const std::uint8_t*>(folder.data()), folder.size())))
      << "the data folder's tag";
  EXPECT_EQ(ReadU32(first, 124), Crc32(first.first(124))) << "each record carries its own check";
  EXPECT_EQ(ReadU32(bytes, 508), Crc32(ConstBytes(bytes).first(508))) << "so does the header";
  EXPECT_EQ(bytes[kJournalHeaderSize + kJournalRecordSize], 1) << "waiting for the store";
  static_assert(4096 % kJournalRecordSize == 0 && kJournalHeaderSize % kJournalRecordSize == 0,
                "a record never crosses a page");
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

// The mail thread marks an e-mail done in the record on file at once, also in a note the last run
// left, whose record this run has not written yet.
TEST_F(AlarmJournalTest, AMailMarkReachesTheFileAtOnceAlsoForANoteOfTheLastRun) {
  JournalEntry stored = Entry(7, JournalState::kStored);
  stored.toDo = 0x6;
  Open()->Add(stored);
  auto again = Open();
  const CAlarmJournal::Id id = again->InOrder(JournalState::kStored).at(0);
  again->MarkMailed(id, 0x2);
  auto third = Open("/data");  // what a crash now would leave: another instance reads the file
  third.reset();
  const auto bytes = ReadBytes(again->FilePath());
  const ConstBytes record = ConstBytes(bytes).subspan(kJournalHeaderSize, kJournalRecordSize);
  EXPECT_EQ(ReadU32(record, 56), 0x2u) << "the e-mail's step marked done on file";
  EXPECT_EQ(ReadU32(record, 124), Crc32(record.first(124)));
}

// The error log of these tests, outside the journal's folder.
class LogAside {
 public:
  LogAside() { DefaultFileEnvironment().errorLogPath = folder / "FileErrors.txt"; }
  ~LogAside() { DefaultFileEnvironment().errorLogPath = saved_; }
  int Lines(const std::string& text) const {
    const auto bytes = ReadBytes(folder / "FileErrors.txt");
    const std::string log(bytes.begin(), bytes.end());
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  ScratchFolder folder;

 private:
  std::string saved_ = DefaultFileEnvironment().errorLogPath;
};

// The done steps of the first record of a journal file.
std::uint64_t DoneOnFile(const std::string& path) {
  const auto bytes = ReadBytes(path);
  if (bytes.size() < kJournalHeaderSize + kJournalRecordSize) return 0;
  return ReadU32(ConstBytes(bytes).subspan(kJournalHeaderSize, kJournalRecordSize), 56);
}

// The mail thread forces the e-mail's mark itself, before the owner learns of it: whatever state
// a power cut then leaves, the mark is on disk, and the owner's thread forced nothing for it.
TEST_F(AlarmJournalTest, AMailMarkIsForcedToDiskByTheMailThread) {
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
                              std::thread mail([&] { journal->MarkMailed(own, 0x2); });
                              mail.join();
                              if (journal->Mailed(own) != 0x2 || journal->MailedUnforced(own) != 0) ::_exit(4);
                              ::_exit(0);  // the power goes now
                            }),
            ChildEnd::kFinished);
  for (const PowerCutState& state : cut.States(kEveryPowerCutModel)) {
    SCOPED_TRACE(::testing::PrintToString(state));
    const PowerCutLoss loss = cut.LoseUnforced(state);
    EXPECT_TRUE(loss.Undone()) << loss;
    EXPECT_EQ(DoneOnFile(path), 0x2u) << "the e-mail's mark is on disk";
  }
  cut.Forget();
}

TEST_F(AlarmJournalTest, TheMailThreadMakesTheMarksForceNotTheOwner) {
  auto journal = Open();
  JournalEntry stored = Entry(7, JournalState::kStored);
  stored.toDo = 0x6;
  const CAlarmJournal::Id id = journal->Add(stored);
  const auto saved = FileCalls().fdatasync;
  std::vector<std::thread::id> forcers;
  FileCalls().fdatasync = [&](int fd) {
    forcers.push_back(std::this_thread::get_id());
    return saved(fd);
  };
  std::thread::id mailThread;
  std::thread mail([&] {
    mailThread = std::this_thread::get_id();
    journal->MarkMailed(id, 0x2);
  });
  mail.join();
  FileCalls().fdatasync = saved;
  EXPECT_EQ(forcers, std::vector<std::thread::id>{mailThread});
  EXPECT_EQ(journal->Mailed(id), 0x2u);
  EXPECT_EQ(DoneOnFile(journal->FilePath()), 0x2u);
}

// A mark the disk would not force is no mark done on disk: the owner learns that it must write the
// record again (with its next marks), and the failure is logged once until a force works again.
TEST_F(AlarmJournalTest, AMailMarkThatCannotBeForcedIsHandedBackToBeWrittenAgain) {
  LogAside log;
  auto journal = Open();
  JournalEntry stored = Entry(7, JournalState::kStored);
  stored.toDo = 0xE;
  const CAlarmJournal::Id id = journal->Add(stored);
  const auto saved = FileCalls().fdatasync;
  FileCalls().fdatasync = [](int) {
    errno = EIO;
    return -1;
  };
  std::thread([&] {
    journal->MarkMailed(id, 0x2);
    journal->MarkMailed(id, 0x4);
  }).join();
  FileCalls().fdatasync = saved;
  EXPECT_EQ(journal->Mailed(id), 0x6u) << "the e-mails went: the owner folds them in";
  EXPECT_EQ(journal->MailedUnforced(id), 0x6u);
  EXPECT_EQ(log.Lines("an e-mail's mark could not be forced"), 1);
  std::thread([&] { journal->MarkMailed(id, 0x8); }).join();
  EXPECT_EQ(journal->MailedUnforced(id), 0x6u) << "a mark forced is not handed back";
}

// A record torn by a power cut, or damaged since, fails its check: it is logged once and kept as
// an alarm whose store write the core looks for in the store, never trusted as it reads, never
// dropped. The file is written again whole, with sound checks.
TEST_F(AlarmJournalTest, ADamagedRecordIsLoggedOnceAndKeptToBeLookedForInTheStore) {
  LogAside log;
  std::string path;
  {
    auto journal = Open();
    journal->Add(Entry(1));
    JournalEntry stored = Entry(2, JournalState::kStored);
    stored.storeOffset = 37;
    stored.toDo = 7;
    stored.done = 1;
    journal->Add(stored);
    journal->Add(Entry(3));
    path = journal->FilePath();
  }
  auto bytes = ReadBytes(path);
  bytes[kJournalHeaderSize + kJournalRecordSize + 100] ^= 0x40;  // the second record, beyond its fields
  bytes[kJournalHeaderSize + 2 * kJournalRecordSize + 124] ^= 0x01;  // the third record's check itself
  WriteBytes(path, bytes);

  auto again = Open();
  EXPECT_EQ(again->Count(), 3u);
  EXPECT_EQ(Alarms(*again, JournalState::kWaiting), std::vector<AlarmRecord>{Entry(1).alarm});
  const std::vector<CAlarmJournal::Id> damaged = again->InOrder(JournalState::kAppending);
  ASSERT_EQ(damaged.size(), 2u);
  for (CAlarmJournal::Id id : damaged) EXPECT_TRUE(again->Entry(id).damaged);
  EXPECT_EQ(again->Entry(damaged[0]).alarm, Entry(2).alarm);
  EXPECT_EQ(again->Entry(damaged[1]).alarm, Entry(3).alarm);
  EXPECT_EQ(log.Lines("2 notes damaged"), 1) << "logged once";
  const auto rewritten = ReadBytes(path);
  for (std::size_t at = kJournalHeaderSize; at < rewritten.size(); at += kJournalRecordSize) {
    const ConstBytes record = ConstBytes(rewritten).subspan(at, kJournalRecordSize);
    EXPECT_EQ(ReadU32(record, 124), Crc32(record.first(124))) << "record at " << at;
  }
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

// ---- what a damaged note still tells -------------------------------------------------------------

void Damage(const std::string& path, std::size_t at, std::uint8_t mask) {
  auto bytes = ReadBytes(path);
  bytes[at] ^= mask;
  WriteBytes(path, bytes);
}

ConstBytes RecordOf(const std::vector<std::uint8_t>& file, std::size_t place) {
  return ConstBytes(file).subspan(kJournalHeaderSize + place * kJournalRecordSize, kJournalRecordSize);
}

struct NoteDamage {
  const char* name;
  JournalState written;
  std::size_t at;      // in the record
  std::uint8_t mask;   // xor-ed into the byte there
  std::optional<JournalState> readAs;  // none: the kind cannot be told
};

void PrintTo(const NoteDamage& c, std::ostream* os) { *os << c.name; }

constexpr auto kAck = JournalState::kAcknowledging;
const NoteDamage kNoteDamages[] = {
    {"AnAcknowledgementsStoreOffset", kAck, 41, 0x10, kAck},
    {"AnAcknowledgementsSteps", kAck, 56, 0x01, kAck},
    {"AnAcknowledgementsCheck", kAck, 124, 0x01, kAck},
    {"AnAcknowledgementsStateReadingStored", kAck, 0, 0x07, std::nullopt},
    {"AnAcknowledgementsAlarmReadingUnacknowledged", kAck, 34, 0x01, std::nullopt},
    {"AStoredAlarmsStoreOffset", JournalState::kStored, 41, 0x10, JournalState::kAppending},
    {"AStoredAlarmsSequenceReadingTheOthers", JournalState::kStored, 72, 0x03, JournalState::kAppending},
    {"AWaitingAlarmsSiteId", JournalState::kWaiting, 3, 0x01, JournalState::kAppending},
    {"AStoredAlarmsStateReadingAnAcknowledgement", JournalState::kStored, 0, 0x07, std::nullopt},
    {"AStoredAlarmsAlarmReadingAcknowledged", JournalState::kStored, 34, 0x01, std::nullopt},
    {"AWaitingAlarmsStateNoneWritten", JournalState::kWaiting, 0, 0x46, std::nullopt},
};

class DamagedNoteTest : public AlarmJournalTest, public ::testing::WithParamInterface<NoteDamage> {};

// A damaged note never turns into another kind: it keeps the kind its state byte and its alarm's
// acknowledged byte agree on (its other fields are not trusted), or, when they do not agree, it is
// logged with its alarm and kept as a note of unknown kind (read as a store write under way, which
// the road resolves against the store). It stays marked damaged on file, with a sound check and,
// when its kind is unknown, that mark too, through starts that end before it is resolved; the
// write of the resolved note clears the marks.
TEST_P(DamagedNoteTest, KeepsItsKindOrIsMarkedUnknownAndStaysMarkedUntilResolved) {
  const NoteDamage& c = GetParam();
  const JournalState readAs = c.readAs.value_or(JournalState::kAppending);
  LogAside log;
  std::string path;
  {
    auto journal = Open();
    journal->Add(Entry(1));
    JournalEntry note = Entry(2, c.written);
    note.storeOffset = 37;
    note.toDo = 3;
    note.done = 1;
    if (c.written == kAck) note.alarm[AlarmField::acknowledged] = 1;
    journal->Add(note);
    path = journal->FilePath();
  }
  Damage(path, kJournalHeaderSize + kJournalRecordSize + c.at, c.mask);

  for (int start = 1; start <= 2; ++start) {
    auto again = Open();
    EXPECT_EQ(Alarms(*again, JournalState::kWaiting), std::vector<AlarmRecord>{Entry(1).alarm}) << "start " << start;
    const std::vector<CAlarmJournal::Id> ids = again->InOrder(readAs);
    ASSERT_EQ(ids.size(), 1u) << "start " << start;
    EXPECT_EQ(again->Count(), 2u);
    EXPECT_TRUE(again->Entry(ids[0]).damaged);
    EXPECT_EQ(again->Entry(ids[0]).kindUnknown, !c.readAs);
    const auto file = ReadBytes(path);
    const ConstBytes record = RecordOf(file, 1);
    EXPECT_EQ(record[80] & 0x06, c.readAs ? 0x02 : 0x06) << "marked damaged (and of unknown kind) on file, start " << start;
    EXPECT_EQ(ReadU32(record, 124), Crc32(record.first(124)));
  }
  EXPECT_EQ(log.Lines("1 notes damaged"), 2);
  EXPECT_EQ(log.Lines("cannot tell an alarm's note from an acknowledgement"), c.readAs ? 0 : 2)
      << "logged at each start, with its alarm";
  EXPECT_EQ(log.Lines("site \"AB12342\""), c.readAs || c.at == 3 ? 0 : 2);

  auto resolved = Open();
  const CAlarmJournal::Id id = resolved->InOrder(readAs).at(0);
  resolved->Entry(id).damaged = false;
  resolved->Entry(id).kindUnknown = false;
  resolved->Save(id);
  EXPECT_EQ(RecordOf(ReadBytes(path), 1)[80] & 0x06, 0) << "the marks go with the resolved note's write";
  resolved.reset();
  EXPECT_FALSE(Open()->Entry(id).damaged);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedNoteTest, ::testing::ValuesIn(kNoteDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- files of the earlier layouts ----------------------------------------------------------------

// A journal as an earlier version wrote it: version 1 without checks, version 2 with checks and
// acknowledgements, neither with a folder tag or a damaged mark.
std::vector<std::uint8_t> OlderJournal(std::uint32_t version, const std::vector<JournalEntry>& notes) {
  std::vector<std::uint8_t> file(kJournalHeaderSize, 0);
  std::copy_n("KORVANE JOURNAL", 16, file.begin());
  WriteU32(file, 16, version);
  WriteU32(file, 20, kJournalRecordSize);
  WriteU32(file, 24, kJournalHeaderSize);
  WriteFixedText(file, 28, 100, "/data");
  if (version > 1) WriteU32(file, 508, Crc32(ConstBytes(file).first(508)));
  std::uint32_t sequence = 1;
  for (const JournalEntry& e : notes) {
    std::vector<std::uint8_t> r(kJournalRecordSize, 0);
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
      EXPECT_FALSE(e.damaged);
    }
  }
  EXPECT_EQ(journal->InOrder(kAck).size(), GetParam() > 1 ? 1u : 0u);
  const auto file = ReadBytes(journal->FilePath());
  EXPECT_EQ(ReadU32(file, 16), 3u);
  for (std::size_t place = 0; place < notes.size(); ++place) {
    const ConstBytes record = RecordOf(file, place);
    EXPECT_EQ(ReadU32(record, 124), Crc32(record.first(124)));
    EXPECT_NE(ReadU32(record, 84), 0u) << "the folder's tag";
  }
  EXPECT_EQ(log.Lines("damaged"), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, OlderJournalTest, ::testing::Values(1u, 2u),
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
    {"ItsVersionReadingTheFirst", 16, 0x02},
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
  EXPECT_EQ(ReadU32(rewritten, 16), 3u);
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
  Damage(path, kJournalHeaderSize + 124, 0x01);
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
