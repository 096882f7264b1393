#pragma once
// The alarms of this instance whose road is not finished: alarms waiting for the store (it was
// held by a peer or the disk was full), and stored alarms whose follow-ups (forwarding, call
// requests, the exchange record) are not all done. Each alarm is noted before its store record
// is written and the note is changed in place as each step is done, so a crash at any point
// leaves enough to finish the road at the next start, and nothing twice: the store write is
// checked at the offset noted, and each step done is known.
//
// The notes live in a file of this instance in the working folder, "alarmin-<n>.jnl" (see
// CInstanceFile): two instances on one working folder never share or overwrite each other's
// notes, and the notes of an instance that ended are taken over by the next one to start on the
// same data folder (the store offsets and the files of the steps belong to that folder).
// Layout (little-endian): a 512-byte header {text "KORVANE JOURNAL", 0, u32 version 1, u32
// record size 128, u32 header size 512, the data folder's text and a 0 from offset 28}, then
// 128-byte records, each alone in its place of a 4 KiB page:
//   0 state (0 free, 1 waiting for the store, 2 store write under way, 3 stored)
//   1 the 36-byte alarm record
//  40 i64 store offset (-1: none)
//  48 u64 follow-up steps to do, 56 u64 steps done (see FollowUpSteps.h)
//  64 i64 program seconds when the alarm was entered, 72 u64 arrival sequence; the rest 0.
// When the file cannot be written the notes are kept in memory, and the failure is logged once.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/AlarmRecord.h"

namespace korv {

class CInstanceFile;

constexpr const char* kJournalBaseName = "alarmin";
constexpr const char* kJournalExtension = ".jnl";
// The waiting alarms of earlier versions: a plain sequence of 36-byte alarm records.
constexpr const char* kOlderWaitingFileName = "alarmin.pnd";
constexpr std::size_t kJournalHeaderSize = 512;
constexpr std::size_t kJournalRecordSize = 128;

enum class JournalState : std::uint8_t { kFree = 0, kWaiting = 1, kAppending = 2, kStored = 3 };

struct JournalEntry {
  JournalState state = JournalState::kWaiting;
  AlarmRecord alarm{};
  std::int64_t storeOffset = -1;
  std::uint64_t toDo = 0;
  std::uint64_t done = 0;
  std::int64_t enteredAt = 0;  // 0: not known (an alarm of an older version's file)
  std::uint64_t sequence = 0;
  bool fromEarlierRun = false;  // memory only: steps may have been done before the crash

  std::uint64_t Left() const { return toDo & ~done; }
};

class CAlarmJournal {
 public:
  using Id = std::size_t;

  // With a file: claims this instance's journal in folder (empty: the current folder) and takes
  // over what instances that ended on the same data folder left there. Without (a remote
  // instance enters no alarms): memory only.
  CAlarmJournal(const std::string& folder, const std::string& dataFolder, bool withFile);
  ~CAlarmJournal();
  CAlarmJournal(const CAlarmJournal&) = delete;
  CAlarmJournal& operator=(const CAlarmJournal&) = delete;

  Id Add(const JournalEntry& entry);
  JournalEntry& Entry(Id id) { return *slots_[id]; }
  const JournalEntry& Entry(Id id) const { return *slots_[id]; }
  // Writes the entry's record again after a change.
  void Save(Id id);
  // The road is finished (or the alarm was dropped): the note goes.
  void Remove(Id id);

  // The entries in a state, oldest first.
  std::vector<Id> InOrder(JournalState state) const;
  std::size_t Count(JournalState state) const;
  std::size_t Count() const { return slots_.size() - free_.size(); }
  // Empty when the notes are kept in memory only.
  std::string FilePath() const;

 private:
  void LoadOwn();
  bool Mine(ConstBytes bytes) const;
  bool TakeOver(const std::string& path, ConstBytes bytes);
  void Adopt(std::vector<JournalEntry> entries);
  bool WriteHeader();
  void Write(Id id);
  void NoteWrite(bool ok);
  static std::int64_t RecordOffset(Id id);

  std::string dataFolder_;
  std::unique_ptr<CInstanceFile> file_;
  std::vector<std::optional<JournalEntry>> slots_;
  std::set<Id> free_;
  std::set<Id> unwritten_;  // entries whose latest state is not in the file yet
  std::uint64_t nextSequence_ = 1;
  bool headerWritten_ = false;
  bool writeFailed_ = false;  // logged once until a write works again
};

}  // namespace korv
