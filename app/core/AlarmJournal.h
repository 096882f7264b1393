#pragma once
// The alarms of this instance whose road is not finished: alarms waiting for the store (it was
// held by a peer or the disk was full), stored alarms whose follow-ups (forwarding, call
// requests, the exchange record) are not all done, and acknowledgements whose store write or
// exchange record is not done yet. Each alarm is noted before its store record is written and
// the note is changed in place as each step is done, so a crash at any point leaves enough to
// finish the road at the next start, and nothing twice: the store write is checked at the offset
// noted, and each step done is known.
//
// A power cut keeps only what was forced to disk. The caller forces the journal (Sync) where the
// order matters: a note before the store record it announces. The marks of steps whose effects
// other files hold are written only after those files were forced (SaveAfterEffects, then
// WriteAfterEffects once the effects are on disk), so the journal never claims a step that a
// power cut took back; a mark lost instead only means the step is checked before it is done again.
//
// The notes live in a file of this instance in the working folder, "alarmin-<n>.jnl" (see
// CInstanceFile and JournalRecord.h for its layout): two instances on one working folder never
// share or overwrite each other's notes, and the notes of an instance that ended are taken over
// by the next one to start on the same data folder (the store offsets and the files of the steps
// belong to that folder). A record whose check fails is logged once and taken as an alarm whose
// store write may or may not have been made (the caller looks for it in the store). When the file
// cannot be written the notes are kept in memory, and the failure is logged once.
//
// The notes belong to the thread that made the journal, but for one call: MarkMailed, which the
// mail thread makes the moment the server accepted an e-mail.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/AlarmRecord.h"
#include "app/core/JournalRecord.h"

namespace korv {

class CInstanceFile;

constexpr const char* kJournalBaseName = "alarmin";
constexpr const char* kJournalExtension = ".jnl";
// The waiting alarms of earlier versions: a plain sequence of 36-byte alarm records.
constexpr const char* kOlderWaitingFileName = "alarmin.pnd";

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
  JournalEntry& Entry(Id id) { return *slots_[id].entry; }
  const JournalEntry& Entry(Id id) const { return *slots_[id].entry; }
  // Writes the entry's record again after a change.
  void Save(Id id);
  // The road is finished (or the alarm was dropped or moved): the note goes.
  void Remove(Id id);
  // The same, written once the effects of the steps done meanwhile are on disk (see the top).
  void SaveAfterEffects(Id id);
  void RemoveAfterEffects(Id id);
  bool HasWritesAfterEffects() const { return !afterEffects_.empty() || !freeAfterEffects_.empty(); }
  void WriteAfterEffects();
  // Forces what was written to disk; false when it could not be (nothing is then known of it).
  bool Sync();

  // From any thread (the mail thread, the moment the server accepted the e-mail): the e-mail step
  // `bit` of the note was done; written to the file and forced to disk there and then, so that a
  // power cut repeats at most the e-mail in flight. A mark that could not be forced (logged once
  // until one can) is written again with every later write of the record.
  void MarkMailed(Id id, std::uint64_t bit);
  // The steps MarkMailed has finished with (the owning thread folds them into the entry's done
  // steps), and those of them whose mark may not be on disk: the owner writes the record again.
  std::uint64_t Mailed(Id id) const { return slots_[id].mailFinished.load(); }
  std::uint64_t MailedUnforced(Id id) const { return slots_[id].mailUnforced.load(); }
  // A write of a note failed since the last one that worked (what it held is in memory only).
  bool WriteFailed() const { return writeFailed_; }

  // The entries in a state, oldest first.
  std::vector<Id> InOrder(JournalState state) const;
  std::size_t Count(JournalState state) const { return counts_[static_cast<std::size_t>(state)]; }
  std::size_t Count() const { return live_; }
  // The entries noted with the alarm's key (site id without regard to case, stamp, type, channel).
  std::vector<Id> WithKey(const AlarmRecord& alarm) const;
  // Empty when the notes are kept in memory only.
  std::string FilePath() const;

 private:
  struct Slot {
    std::optional<JournalEntry> entry;
    JournalRecordBytes onFile{};  // what the file holds, guarded by fileMutex_
    std::atomic<std::uint64_t> mailed{0};        // marked by the mail thread: every write carries them
    std::atomic<std::uint64_t> mailFinished{0};  // forced (or the force failed): the owner may fold them
    std::atomic<std::uint64_t> mailUnforced{0};  // of those, the ones whose force failed
    JournalState counted = JournalState::kFree;  // the state the counts hold it in
  };
  static constexpr std::size_t kStates = 5;

  void LoadOwn();
  void LoadEntries(ConstBytes bytes);
  bool Mine(ConstBytes bytes) const;
  bool TakeOver(const std::string& path, ConstBytes bytes);
  std::vector<JournalEntry> EntriesOf(ConstBytes bytes, const std::string& path);
  bool Adopt(std::vector<JournalEntry> entries);
  bool Noted(const JournalEntry& entry) const;
  Id NewSlot();
  void Index(Id id);
  void Recount(Id id);
  void Unindex(Id id);
  void Free(Id id);
  bool WriteHeader();
  bool WriteAll();
  void Write(Id id);
  bool WriteRecord(Id id, const JournalRecordBytes& bytes);
  void NoteWrite(bool ok);
  static std::int64_t RecordOffset(Id id);

  std::string dataFolder_;
  std::unique_ptr<CInstanceFile> file_;
  std::deque<Slot> slots_;  // never moves an entry: the mail thread marks through its id
  std::set<Id> free_;
  std::set<Id> unwritten_;     // entries whose latest state is not in the file yet
  std::set<Id> afterEffects_;  // written once the effects of the steps are on disk
  std::set<Id> freeAfterEffects_;
  std::map<std::uint64_t, Id> bySequence_;
  std::unordered_multimap<std::string, Id> byKey_;
  std::size_t counts_[kStates] = {};
  std::size_t live_ = 0;
  std::uint64_t nextSequence_ = 1;
  bool headerWritten_ = false;
  bool writeFailed_ = false;  // logged once until a write works again
  std::atomic<bool> mailForceFailed_{false};  // the mail thread's, logged once until a force works
  mutable std::mutex fileMutex_;  // the records' bytes on file, for MarkMailed
};

}  // namespace korv
