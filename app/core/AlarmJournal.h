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
// order matters: a note before the store record it announces, and only a force that worked lets
// that record be written. The marks of steps whose effects other files hold are written only
// after those files were forced (SaveAfterEffects, then WriteAfterEffects once the effects are on
// disk), so the journal never claims a step that a power cut took back; a mark lost instead only
// means the step is checked before it is done again. A force that failed leaves everything
// written since the last good one in doubt: the system reports a failed write-back to one force
// only and may drop what it could not write, so the whole file is written again, as it was last
// written, before a later force counts.
//
// The notes live in a file of this instance in the working folder, "alarmin-<n>.jnl" (see
// CInstanceFile and JournalRecord.h for its layout): two instances on one working folder never
// share or overwrite each other's notes, and the notes of an instance that ended are taken over
// by the next one to start on the same data folder (the store offsets and the files of the steps
// belong to that folder; a journal whose header is damaged tells its folder by its records, and
// one of another folder, or of a folder that cannot be told, is left aside and logged). A record
// whose check fails is logged once and kept as the kind of note it was, marked damaged on file
// until the caller resolved it against the store (JournalEntry::damaged; a damaged note whose kind
// cannot be told is logged and dropped, see JournalRecord.h). When the file cannot be written or
// forced the notes are kept in memory, and the outage is logged once: it ends with the next force
// that works.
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
  // The entry of arrival `sequence` that RemoveAfterEffects took out is back, as it was, until
  // its marks are written: an effect of its steps could not be forced, so the step is done again.
  // True when the entry is (again) in the journal.
  bool Reopen(Id id, std::uint64_t sequence);
  // Writes what could not be written before (after a failed force: the whole file again) and
  // forces it to disk; true only when every note as last written is on disk. Nothing written
  // since the last force that worked costs no force.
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

  struct FileEntries {
    std::vector<JournalEntry> entries;  // a free place as kFree
    bool damaged = false;               // some record was damaged
  };

  void LoadOwn();
  bool LoadEntries(ConstBytes bytes);
  bool Mine(ConstBytes bytes) const;
  bool TakeOver(const std::string& path, ConstBytes bytes);
  FileEntries EntriesOf(ConstBytes bytes, const std::string& path);
  bool Adopt(std::vector<JournalEntry> entries);
  bool Noted(const JournalEntry& entry) const;
  Id NewSlot();
  void Index(Id id);
  void Recount(Id id);
  void Unindex(Id id);
  void Free(Id id);
  bool WriteHeader();
  bool WriteAll();
  bool WriteAgain();
  bool WriteUnwritten();
  void Write(Id id);
  bool WriteRecord(Id id, const JournalRecordBytes& bytes);
  void NoteWrite(bool ok);
  void NoteOutage();
  void NoteMailForceFailed();  // from the mail thread
  static std::int64_t RecordOffset(Id id);

  std::string dataFolder_;
  std::uint32_t folderTag_;  // each record carries it
  std::unique_ptr<CInstanceFile> file_;
  std::deque<Slot> slots_;  // never moves an entry: the mail thread marks through its id
  std::set<Id> free_;
  std::set<Id> unwritten_;     // entries whose latest state is not in the file yet
  std::set<Id> afterEffects_;  // written once the effects of the steps are on disk
  std::set<Id> freeAfterEffects_;
  std::map<Id, JournalEntry> finishing_;  // the entries of freeAfterEffects_, until their place is cleared
  std::map<std::uint64_t, Id> bySequence_;
  std::unordered_multimap<std::string, Id> byKey_;
  std::size_t counts_[kStates] = {};
  std::size_t live_ = 0;
  std::uint64_t nextSequence_ = 1;
  bool headerWritten_ = false;
  bool writeFailed_ = false;     // an outage, logged once: until a force works again
  bool rewrite_ = false;         // a force failed: the file is written again whole before the next
  std::atomic<bool> dirty_{false};  // written since the last force that worked
  std::atomic<bool> mailForceFailed_{false};  // the mail thread's, logged once until a force works
  std::atomic<bool> mailForceLost_{false};    // the mail thread's force failed: the owner's next rewrites
  mutable std::mutex fileMutex_;  // the records' bytes on file, for MarkMailed
};

}  // namespace korv
