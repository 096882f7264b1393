#pragma once
// The alarms of this instance whose road is not finished: alarms waiting for the store (it was
// held by a peer or the disk was full), stored alarms whose follow-ups (forwarding, call
// requests, the exchange record) are not all done, acknowledgements whose store write or
// exchange record is not done yet, and alarms moved to another data folder's journal until that
// journal has them on disk. Each alarm is noted before its store record is written and the note
// is changed in place as each step is done, so a crash at any point leaves enough to finish the
// road at the next start, and nothing twice: the store write is checked at the offset noted, and
// each step done is known.
//
// One picture of the file: for each place, the note as the file should hold it (with the marks
// released so far), or a free place; and one set of the places that may differ from what is on
// disk. Only Add, Save, the release of changes that waited for their effects, Remove and the mail
// thread's mark of an e-mail change that picture. Sync writes the places that differ (every place
// and the header after a write or a force failed: the system reports a failed write-back to one
// force only and may drop what it could not write) and forces them; it answers true only when the
// whole picture is on disk. The caller forces (Sync) where the order matters: a note before the
// store record it announces. The marks of steps whose effects other files hold are released only
// after those files were forced (SaveAfterEffects, then ReleaseAfterEffects once the effects are
// on disk), so the journal never claims a step that a power cut took back; a mark lost instead
// only means the step is checked before it is done again. A mark once forced is never taken back.
//
// Each note is on disk twice (JournalRecord.h): written into both copies of its place when it is
// added, then rewritten one copy at a time, so that the copy holding the version last forced stays
// whole until the new one is forced; once it is, the other copy is written with it too. A start
// takes the newer whole copy: a write cut short by a power cut, or a damaged byte, loses nothing.
// A note damaged in both copies keeps what its checks show to be whole and is settled against the
// store by the road (JournalDamage); a place of zeros is logged.
//
// The notes live in a file of this instance in the working folder, "alarmin-<n>.jnl" (see
// CInstanceFile): two instances on one working folder never share or overwrite each other's
// notes, and the notes of an instance that ended are taken over by the next one to start on the
// same data folder (the store offsets and the files of the steps belong to that folder; a journal
// whose header is damaged tells its folder by its notes, and one of another folder, or of a folder
// that cannot be told, is left aside and logged). A journal of an earlier layout is taken over as
// an ended one is, into a file of the current layout. When the file cannot be written or forced
// the notes are kept in memory, and the outage is logged once: it ends with the next force that
// works.
//
// The notes belong to the thread that made the journal, but for one call: MarkMailed, which the
// mail thread makes the moment the server accepted an e-mail: the mark is written at once (a
// crash then never sends the e-mail again) and forced with the owner's next forced write.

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
  // The entry as it is now, marks and all, is what the file should hold.
  void Save(Id id);
  // The road is finished (or the alarm was dropped or moved): the note goes.
  void Remove(Id id);
  // The same once the effects of the steps done meanwhile are on disk (see the top): until
  // ReleaseAfterEffects the file holds the note as it was last saved.
  void SaveAfterEffects(Id id);
  void RemoveAfterEffects(Id id);
  bool HasWritesAfterEffects() const { return !afterEffects_.empty(); }
  void ReleaseAfterEffects();
  // The entry of arrival `sequence` that RemoveAfterEffects took out is back, as it was, until
  // its marks are released: an effect of its steps could not be forced, so the step is done
  // again. True when the entry is (again) in the journal.
  bool Reopen(Id id, std::uint64_t sequence);
  // Writes what differs from the disk and forces it; true only when every note as the journal
  // holds it is on disk (always, for a journal kept in memory). Nothing changed since the last
  // force that worked costs no force.
  bool Sync();
  // The notes are kept in a file (else in memory only: a remote instance's, or one whose file
  // could not be made).
  bool KeepsAFile() const { return file_ != nullptr; }

  // From any thread (the mail thread, the moment the server accepted the e-mail): the e-mail step
  // `bit` of the note of arrival `sequence` was done. Written to the file at once, and forced
  // with the next Sync. A note that left meanwhile takes no mark.
  void MarkMailed(Id id, std::uint64_t sequence, std::uint64_t bit);
  // The steps MarkMailed marked in the note in place now (the owner folds them into its entry).
  std::uint64_t Mailed(Id id) const;
  // The note of arrival `sequence` is still in the journal at id.
  bool Holds(Id id, std::uint64_t sequence) const;

  // The entries in a state, oldest first.
  std::vector<Id> InOrder(JournalState state) const;
  std::size_t Count(JournalState state) const { return counts_[static_cast<std::size_t>(state)]; }
  std::size_t Count() const { return live_; }
  // The entries noted with the alarm's key (site id without regard to case, stamp, type, channel).
  std::vector<Id> WithKey(const AlarmRecord& alarm) const;
  // Empty when the notes are kept in memory only.
  std::string FilePath() const;

  // Whether a journal of dataFolder in folder holds a note with the alarm's key (whatever its
  // state): read from disk, held by a running instance or not. None when one cannot be read now.
  static std::optional<bool> NotedOnDisk(const std::string& folder, const std::string& dataFolder,
                                         const AlarmRecord& alarm);

 private:
  // The owner's side of a place.
  struct Slot {
    std::optional<JournalEntry> entry;
    bool finishing = false;  // RemoveAfterEffects took it out: its place is freed once released
    JournalState counted = JournalState::kFree;  // the state the counts hold it in
  };
  // What the file should hold at a place, guarded by mutex_.
  static constexpr int kBothCopies = 2;
  struct Place {
    std::optional<JournalEntry> image;  // none: a free place
    std::uint64_t version = 0;          // the number its copies carry
    std::uint64_t mailed = 0;           // the mail thread's marks in the image
    int stale = kBothCopies;            // the copy a write may change (both: nothing forced yet)
  };
  static constexpr std::size_t kStates = 6;

  void LoadOwn();
  void Load(const std::vector<JournalPlaceRead>& places);
  bool Mine(ConstBytes bytes) const;
  bool TakeOver(const std::string& path, ConstBytes bytes);
  void GiveBack(const std::string& path);
  std::vector<JournalEntry> EntriesOf(ConstBytes bytes, const std::string& path);
  void LogDamage(const std::string& path, const std::vector<JournalPlaceRead>& places) const;
  bool Noted(const JournalEntry& entry) const;
  Id NewSlot();
  void Index(Id id);
  void Recount(Id id);
  void Unindex(Id id);
  void SetImage(Id id, const JournalEntry* entry);
  void FreePlace(Id id);
  void CutBackWhenEmpty();
  // With mutex_ held:
  bool Differs() const;
  bool WriteOut(const std::vector<Id>& places);
  bool WritePlace(Id id);
  void Mirror(Id id);
  void NoteOutage();

  std::string dataFolder_;
  std::uint32_t folderTag_;  // each copy carries it
  std::unique_ptr<CInstanceFile> file_;
  // The owner's:
  std::deque<Slot> slots_;
  std::set<Id> free_;
  std::set<Id> afterEffects_;  // saved or freed once the effects of their steps are on disk
  std::map<std::string, std::vector<Id>> adopted_;  // the notes taken over, by the file they came from
  std::map<std::uint64_t, Id> bySequence_;
  std::unordered_multimap<std::string, Id> byKey_;
  std::size_t counts_[kStates] = {};
  std::size_t live_ = 0;
  std::uint64_t nextSequence_ = 1;
  // The file's, shared with the mail thread:
  mutable std::mutex mutex_;
  std::vector<Place> places_;
  std::set<Id> unforced_;         // places whose picture may not be on disk
  bool rewriteAll_ = false;       // a write or force failed: the header and every place are written again
  bool named_ = true;             // the file's name is on disk (its folder forced since it was made)
  std::size_t placesOnFile_ = 0;  // the places the file is long enough for
  std::uint64_t version_ = 0;     // the number of the latest version of a place
  bool outage_ = false;           // logged once, until a force works again
};

}  // namespace korv
