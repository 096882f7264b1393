// What a start finds of notes: this instance's own journal of an earlier run, the journals of
// instances that ended on the same data folder (and an older version's waiting alarms), taken
// over once; and what other journals of a data folder hold.
#include <algorithm>
#include <cstring>
#include <utility>

#include "app/core/AlarmJournal.h"
#include "app/core/InstanceFile.h"
#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

bool IsOlderWaitingFile(const std::string& path) {
  const std::size_t n = std::strlen(kOlderWaitingFileName);
  return path.size() >= n && path.compare(path.size() - n, std::string::npos, kOlderWaitingFileName) == 0;
}

// An older version's list of waiting alarms.
std::vector<JournalEntry> OlderWaitingEntries(ConstBytes bytes) {
  std::vector<JournalEntry> entries;
  for (std::size_t at = 0; at + kAlarmRecordSize <= bytes.size(); at += kAlarmRecordSize) {
    JournalEntry e;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kAlarmRecordSize, e.alarm.begin());
    e.fromEarlierRun = true;
    entries.push_back(e);
  }
  return entries;
}

}  // namespace

// A new file, one that is no journal, or a journal of the current layout of an instance on this
// data folder (also one whose header is damaged: its notes tell the folder). A journal of an
// earlier layout is taken over, as an ended instance's is, into a file of the current one.
bool CAlarmJournal::Mine(ConstBytes bytes) const {
  const JournalHeaderRead header = ReadJournalHeader(bytes);
  return header.kind == JournalHeaderRead::kNone ||
         (header.version == kJournalVersion && JournalOfFolder(header, dataFolder_));
}

// What an earlier run of this instance's file left: its notes keep their places. A place whose
// copies differ, or a header that is damaged, is written again.
void CAlarmJournal::LoadOwn() {
  const std::vector<std::uint8_t>& bytes = file_->ClaimedBytes();
  const JournalHeaderRead header = ReadJournalHeader(bytes);
  if (header.kind == JournalHeaderRead::kNone) {
    if (!bytes.empty()) AppendFileErrorLine(FileErrorStamp() + file_->Path() + ": not a journal; started again\r\n");
    {
      std::lock_guard lock(mutex_);
      rewriteAll_ = true;
      named_ = false;  // a new journal's name is on disk before any note in it counts
      placesOnFile_ = bytes.empty() ? 0 : 1;
    }
    Sync();
    return;
  }
  if (header.kind == JournalHeaderRead::kDamaged) {
    AppendFileErrorLine(FileErrorStamp() + file_->Path() +
                        ": the journal's header is damaged; its notes are of this data folder and its header is "
                        "written again\r\n");
  }
  const std::vector<JournalPlaceRead> places = ReadJournalPlaces(bytes, header);
  LogDamage(file_->Path(), places);
  Load(places);
  {
    std::lock_guard lock(mutex_);
    placesOnFile_ = (bytes.size() - kJournalHeaderSize + kJournalPlaceSize - 1) / kJournalPlaceSize;
    rewriteAll_ = header.kind == JournalHeaderRead::kDamaged;
  }
  Sync();
}

// The places as read become this journal's, with their ids. A damaged note's arrival sequence is
// not trusted (another note's would hide it): it comes after the whole ones.
void CAlarmJournal::Load(const std::vector<JournalPlaceRead>& read) {
  std::vector<Id> damaged;
  for (const JournalPlaceRead& place : read) {
    const Id id = NewSlot();
    {
      std::lock_guard lock(mutex_);
      Place& p = places_[id];
      p.version = place.version;
      version_ = std::max(version_, place.version);
      p.stale = place.kind == JournalPlaceRead::kZeroed ? kBothCopies : 1 - place.copy;
      if (place.IsNote()) p.image = place.entry;
      if (!place.mirrored) unforced_.insert(id);
    }
    if (!place.IsNote()) {
      free_.insert(id);
      continue;
    }
    slots_[id].entry = place.entry;
    if (place.kind == JournalPlaceRead::kDamaged || place.entry.damage.Any()) {
      damaged.push_back(id);
    } else {
      nextSequence_ = std::max(nextSequence_, place.entry.sequence + 1);
      Index(id);
    }
  }
  for (Id id : damaged) {
    slots_[id].entry->sequence = nextSequence_++;
    Index(id);
    SetImage(id, &*slots_[id].entry);
  }
}

// The notes read damaged in both copies (or marked so by an earlier start) are logged once for the
// file, one whose kind cannot be told with its alarm; so are the places of zeros (a note there may
// be lost).
void CAlarmJournal::LogDamage(const std::string& path, const std::vector<JournalPlaceRead>& places) const {
  int damaged = 0;
  int zeroed = 0;
  for (const JournalPlaceRead& place : places) {
    zeroed += place.kind == JournalPlaceRead::kZeroed ? 1 : 0;
    if (place.kind != JournalPlaceRead::kDamaged && !place.entry.damage.Any()) continue;
    ++damaged;
    if (place.entry.damage.kind) {
      AppendFileErrorLine(FileErrorStamp() + path + ": a damaged note of " + NoteAlarmName(place.entry.alarm) +
                          " cannot tell an alarm's note from an acknowledgement; where the store holds its alarm "
                          "it is settled by what the store holds, where it does not the alarm is entered\r\n");
    }
  }
  if (damaged > 0) {
    AppendFileErrorLine(FileErrorStamp() + path + ": " + std::to_string(damaged) +
                        " notes damaged (a write cut short, or the disk); each is settled against the store by what "
                        "it still holds\r\n");
  }
  if (zeroed > 0) {
    AppendFileErrorLine(FileErrorStamp() + path + ": " + std::to_string(zeroed) +
                        " places of notes read as zeros (the file was damaged, or a write that grew it was cut "
                        "short); a note there is lost\r\n");
  }
}

// The notes of a journal file to take over, logged as its own are.
std::vector<JournalEntry> CAlarmJournal::EntriesOf(ConstBytes bytes, const std::string& path) {
  const std::vector<JournalPlaceRead> places = ReadJournalPlaces(bytes, ReadJournalHeader(bytes));
  LogDamage(path, places);
  std::vector<JournalEntry> entries;
  for (const JournalPlaceRead& place : places) {
    if (place.IsNote()) entries.push_back(place.entry);
  }
  return entries;
}

bool CAlarmJournal::TakeOver(const std::string& path, ConstBytes bytes) {
  std::vector<JournalEntry> entries;
  if (bytes.empty()) {
    return true;  // an instance that ended before its journal's header was written: nothing to take
  } else if (IsOlderWaitingFile(path)) {
    entries = OlderWaitingEntries(bytes);
  } else if (const JournalHeaderRead header = ReadJournalHeader(bytes); header.kind == JournalHeaderRead::kNone) {
    return false;
  } else if (!JournalOfFolder(header, dataFolder_)) {
    // Its notes' store offsets, requests and files belong to a folder of their own.
    if (header.kind == JournalHeaderRead::kDamaged) {
      AppendFileErrorLine(FileErrorStamp() + path + ": the journal's header is damaged and " +
                          (header.recordFolders.empty() ? "its data folder cannot be told"
                                                        : "its notes are of another data folder") +
                          "; it is kept aside for a start on its own data folder\r\n");
    }
    return false;
  } else {
    entries = EntriesOf(bytes, path);
  }
  // Kept only once every note is on disk here: else nothing of it is kept here meanwhile (it
  // would be done twice), and the file stays for a later start.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const JournalEntry& a, const JournalEntry& b) { return a.sequence < b.sequence; });
  std::vector<Id>& added = adopted_[path];
  for (JournalEntry& e : entries) {
    if (Noted(e)) continue;
    e.fromEarlierRun = true;
    added.push_back(Add(e));
  }
  if (added.empty() || Sync()) return true;
  GiveBack(path);
  return false;
}

// The file taken over could not be emptied: its notes stay there, and go from here.
void CAlarmJournal::GiveBack(const std::string& path) {
  const auto adopted = adopted_.find(path);
  if (adopted == adopted_.end()) return;
  const std::vector<Id> ids = std::move(adopted->second);
  adopted_.erase(adopted);
  for (Id id : ids) Remove(id);
  Sync();
}

// A note the journal holds already, as it is (a take-over that a crash repeated before the file
// taken over was emptied), is not taken twice; a note of the same alarm in another state or
// with other steps is a note of its own.
bool CAlarmJournal::Noted(const JournalEntry& entry) const {
  for (Id id : WithKey(entry.alarm)) {
    const JournalEntry& e = Entry(id);
    if (e.state == entry.state && e.alarm == entry.alarm && e.storeOffset == entry.storeOffset &&
        e.toDo == entry.toDo && e.done == entry.done && e.movedTo == entry.movedTo) {
      return true;
    }
  }
  return false;
}

std::optional<bool> CAlarmJournal::NotedOnDisk(const std::string& folder, const std::string& dataFolder,
                                               const AlarmRecord& alarm) {
  const std::string key = NoteKey(alarm);
  bool noted = false;
  const bool read = CInstanceFile::ReadOthers(folder, kJournalBaseName, kJournalExtension,
                                              [&](const std::string&, ConstBytes bytes) {
    const JournalHeaderRead header = ReadJournalHeader(bytes);
    if (header.kind == JournalHeaderRead::kNone || !JournalOfFolder(header, dataFolder)) return;
    for (const JournalPlaceRead& place : ReadJournalPlaces(bytes, header)) {
      noted = noted || (place.IsNote() && NoteKey(place.entry.alarm) == key);
    }
  });
  if (noted) return true;
  if (!read) return std::nullopt;
  return false;
}

}  // namespace korv
