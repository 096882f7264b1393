// The journal's one picture of the file through failed writes and forces (FailingForces.h): a
// write that fails (EIO, a full disk) at a note, at the clearing of a place, at the cut of an
// emptied file, at a mark, or a force that fails, is never taken for one that worked: Sync answers
// false, writes every place again and answers true only once all of it is forced, and a power cut
// then leaves the file as the journal last answered. Marks that wait for their effects reach the
// file only once released, whatever else is written meanwhile. The mail thread's mark, written
// while the owner forces, is forced by the owner's next Sync; the mail thread forces nothing.
// And each note is rewritten one copy at a time: a power cut at any moment of its rewrites leaves
// it whole, as last forced or newer.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <stdexcept>
#include <thread>

#include "app/support/FailingForces.h"
#include "app/support/JournalFiles.h"
#include "store/support/PowerCut.h"

namespace korv {
namespace {

using namespace test;
using Call = FailingForces::Call;

// ---- a failed write or force, and the power cut after it ------------------------------------------

// What the journal is asked to do when the failure comes, from two notes on disk (a waiting one
// and a stored one with steps left).
enum class Change {
  kAdd,       // a third note is added: its write
  kClear,     // the waiting note goes: the write that clears its place
  kCut,       // both go: the cut of the file back to its header
  kMark,      // a step of the stored note is marked and released: its write
};

struct WriteFailure {
  const char* name;
  Change change;
  Call call;
  int error;
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

const WriteFailure kWriteFailures[] = {
    {"ANoteWithEio", Change::kAdd, Call::kWrite, EIO},
    {"ANoteOnAFullDisk", Change::kAdd, Call::kWrite, ENOSPC},
    {"ANotesForce", Change::kAdd, Call::kForce, EIO},
    {"AClearingWriteWithEio", Change::kClear, Call::kWrite, EIO},
    {"AClearingWriteOnAFullDisk", Change::kClear, Call::kWrite, ENOSPC},
    {"AClearingForce", Change::kClear, Call::kForce, EIO},
    {"ACutWithEio", Change::kCut, Call::kCut, EIO},
    {"ACutsForce", Change::kCut, Call::kForce, EIO},
    {"AMarkWithEio", Change::kMark, Call::kWrite, EIO},
    {"AMarkOnAFullDisk", Change::kMark, Call::kWrite, ENOSPC},
    {"AMarksForce", Change::kMark, Call::kForce, EIO},
};

class FailedWriteTest : public JournalTest, public ::testing::WithParamInterface<WriteFailure> {
 protected:
  void SetUp() override {
    auto journal = Open();
    waiting = journal->Add(NoteOf(1));
    JournalEntry note = NoteOf(2, JournalState::kStored);
    note.storeOffset = 37;
    note.toDo = 0x7;
    stored = journal->Add(note);
    ASSERT_TRUE(journal->Sync());
  }

  void MakeTheChange(CAlarmJournal& journal) {
    switch (GetParam().change) {
      case Change::kAdd: journal.Add(NoteOf(3)); break;
      case Change::kClear: journal.Remove(waiting); break;
      case Change::kCut:
        journal.Remove(waiting);
        journal.Remove(stored);
        break;
      case Change::kMark:
        journal.Entry(stored).done |= 0x2;
        journal.SaveAfterEffects(stored);
        journal.ReleaseAfterEffects();
        break;
    }
  }

  CAlarmJournal::Id waiting = 0;
  CAlarmJournal::Id stored = 0;
};

// The failing Sync answers false and logs the outage once; the next writes everything again and
// answers true; the power goes: the journal reopened holds what the journal held.
TEST_P(FailedWriteTest, SyncAnswersTrueOnlyOnceAllOfItIsForcedAndTheFileHoldsIt) {
  LogAside log;
  std::vector<std::string> held;
  {
    FailingForces disk;
    auto journal = Open();
    MakeTheChange(*journal);
    disk.Arm(".jnl", 1, GetParam().call, GetParam().error);
    EXPECT_FALSE(journal->Sync()) << "a failed write or force is no write";
    ASSERT_TRUE(disk.Failed());
    EXPECT_TRUE(journal->Sync()) << "written again whole, and forced";
    EXPECT_EQ(disk.ForcedWithLostBytes(), std::vector<std::string>{}) << "forced before what it lost was written again";
    held = NotesOf(*journal);
    disk.LoseWhatFailed();  // the power goes
  }
  auto reopened = Open();
  EXPECT_EQ(NotesOf(*reopened), held);
  EXPECT_EQ(log.Lines("the journal cannot be written to disk"), 1) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedWriteTest, ::testing::ValuesIn(kWriteFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- marks that wait for their effects ---------------------------------------------------------------

// A note whose write failed is written again with the next Sync as the journal last saved it: a
// mark that waits for its effects is not in it (a power cut would keep the mark and lose the effect
// for good); it reaches the file once released.
TEST_F(JournalTest, AMarkThatWaitsForItsEffectsReachesTheFileOnlyOnceReleased) {
  FailingForces disk;
  auto journal = Open();
  JournalEntry note = NoteOf(1, JournalState::kStored);
  note.toDo = 0x7;
  const CAlarmJournal::Id id = journal->Add(note);
  disk.Arm(".jnl", 1, Call::kWrite, EIO);
  EXPECT_FALSE(journal->Sync());
  journal->Entry(id).done |= 0x4;  // a step done: its effect is not forced yet
  journal->SaveAfterEffects(id);
  journal->Add(NoteOf(2));
  ASSERT_TRUE(journal->Sync());
  EXPECT_EQ(NoteOnFile(journal->FilePath(), id).done, 0u) << "the mark waits for its effect";
  journal->ReleaseAfterEffects();
  ASSERT_TRUE(journal->Sync());
  EXPECT_EQ(NoteOnFile(journal->FilePath(), id).done, 0x4u);
}

// A mark once on disk stays, whatever is saved after: a step's effect that could not be forced
// takes back only the marks not yet released.
TEST_F(JournalTest, AMarkTakenBackBeforeItsReleaseNeverReachesTheFile) {
  auto journal = Open();
  JournalEntry note = NoteOf(1, JournalState::kStored);
  note.toDo = 0x3;
  const CAlarmJournal::Id id = journal->Add(note);
  journal->Add(NoteOf(2));
  journal->Entry(id).done = 0x1;
  journal->Save(id);
  ASSERT_TRUE(journal->Sync());
  journal->Entry(id).done = 0x3;
  journal->RemoveAfterEffects(id);
  EXPECT_EQ(journal->Count(JournalState::kStored), 0u);
  ASSERT_TRUE(journal->Sync());
  EXPECT_EQ(NoteOnFile(journal->FilePath(), id).done, 0x1u) << "still on file until released";
  ASSERT_TRUE(journal->Reopen(id, journal->Entry(id).sequence));
  journal->Entry(id).done &= ~0x2u;  // its effect is lost: the step is done again
  journal->ReleaseAfterEffects();
  ASSERT_TRUE(journal->Sync());
  EXPECT_EQ(NoteOnFile(journal->FilePath(), id).done, 0x1u);
  EXPECT_EQ(journal->Count(JournalState::kStored), 1u);
}

// ---- the mail thread's mark while the owner forces ----------------------------------------------

// The owner adds a note and forces it; while that force is under way the mail thread marks an
// e-mail of another note and its write fails. The owner's force answers for what it wrote; its
// next Sync writes everything again, so after a power cut the new note and the mark are both on
// disk. The mail thread forces nothing.
TEST_F(JournalTest, AMailMarkWhoseWriteFailsWhileTheOwnerForcesIsWrittenByTheOwnersNextSync) {
  LogAside log;
  FailingForces disk;
  auto journal = Open();
  JournalEntry mailed = NoteOf(1, JournalState::kStored);
  mailed.toDo = 0x2;
  const CAlarmJournal::Id id = journal->Add(mailed);
  ASSERT_TRUE(journal->Sync());
  const std::uint64_t sequence = journal->Entry(id).sequence;
  const CAlarmJournal::Id added = journal->Add(NoteOf(2));
  std::thread mail;
  bool started = false;
  std::set<std::thread::id> forcers;
  disk.WatchForces([&](const std::string& path) {
    forcers.insert(std::this_thread::get_id());
    if (started || path.find(".jnl") == std::string::npos) return;
    started = true;
    disk.Arm(".jnl", 1, Call::kWrite, EIO, FailingForces::Thread::kOther);
    mail = std::thread([&] { journal->MarkMailed(id, sequence, 0x2); });  // waits for the owner's force
  });
  const bool first = journal->Sync();
  mail.join();
  ASSERT_TRUE(disk.Failed()) << "the mail thread's write failed";
  EXPECT_TRUE(first) << "the owner's force kept what the owner wrote";
  EXPECT_EQ(journal->Mailed(id), 0x2u);
  EXPECT_TRUE(journal->Sync());
  disk.LoseWhatFailed();
  EXPECT_EQ(forcers, std::set<std::thread::id>{std::this_thread::get_id()}) << "the owner's forces alone";
  EXPECT_EQ(NoteOnFile(journal->FilePath(), id).done, 0x2u);
  EXPECT_EQ(NoteOnFile(journal->FilePath(), added).alarm, NoteOf(2).alarm);
  EXPECT_EQ(log.Lines("the journal cannot be written to disk"), 1);
}

// ---- one copy at a time ------------------------------------------------------------------------------

// A stored note marked three times, each time saved and forced: the power going before any call of
// it, in every state a power cut may leave, leaves the note whole with marks as forced or newer
// (never a torn note, never older marks than some version written).
TEST_F(JournalTest, APowerCutWhileANoteIsRewrittenLeavesItWholeAsForcedOrNewer) {
  {
    auto journal = Open();
    JournalEntry note = NoteOf(1, JournalState::kStored);
    note.toDo = 0x7;
    journal->Add(note);
    journal->Add(NoteOf(2));
    ASSERT_TRUE(journal->Sync());
  }
  const std::vector<std::uint8_t> before = ReadBytes(dir / "alarmin-1.jnl");
  ScratchFolder side;
  PowerCut cut(side / "side", {dir.Path()});
  const auto reset = [&] { WriteBytes(dir / "alarmin-1.jnl", before); };
  const auto work = [this] {
    auto journal = Open();
    const CAlarmJournal::Id id = journal->InOrder(JournalState::kStored).at(0);
    for (std::uint64_t step : {0x1u, 0x2u, 0x4u}) {
      journal->Entry(id).done |= step;
      journal->Save(id);
      if (!journal->Sync()) throw std::runtime_error("a force failed");
    }
  };
  const std::uint64_t calls = CutAtEachCall(cut, reset, work, [&](const CutMoment& at, const PowerCutLoss& loss) {
    SCOPED_TRACE(::testing::PrintToString(at));
    ASSERT_TRUE(loss.Undone()) << loss;
    ASSERT_EQ(at.end == ChildEnd::kOther, false);
    LogAside log;
    auto journal = Open();
    ASSERT_EQ(journal->InOrder(JournalState::kStored).size(), 1u);
    const JournalEntry& e = journal->Entry(journal->InOrder(JournalState::kStored)[0]);
    EXPECT_FALSE(e.damage.Any());
    EXPECT_TRUE(e.done == 0 || e.done == 0x1 || e.done == 0x3 || e.done == 0x7) << e.done;
    if (at.end == ChildEnd::kFinished) EXPECT_EQ(e.done, 0x7u);
    EXPECT_EQ(journal->Count(), 2u);
    EXPECT_EQ(log.Lines("damaged"), 0) << log.Text();
  });
  EXPECT_GT(calls, 6u);
}

}  // namespace
}  // namespace korv
