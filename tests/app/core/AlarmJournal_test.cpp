// The journal of the alarms on their way: notes changed in place, found again by the next start,
// kept apart between instances on one working folder and between data folders, taken over from
// an instance that ended, and read from an older version's list of waiting alarms.
#include "app/core/AlarmJournal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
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
  EXPECT_EQ(ReadU32(bytes, 16), 2u);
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
