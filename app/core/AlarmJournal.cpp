#include "app/core/AlarmJournal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/core/CrashPoint.h"
#include "app/core/InstanceFile.h"
#include "store/files/FolderJoin.h"
#include "store/files/ForceToDisk.h"
#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

constexpr int kBothCopies = 2;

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

// The duplicate key of the list: the site id without regard to case, the stamp, type and channel.
std::string KeyOf(const AlarmRecord& alarm) {
  std::string key = AlarmSiteId(alarm);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  key.push_back('\0');
  key.append(alarm.begin() + AlarmField::stamp, alarm.begin() + AlarmField::fromMessage);
  return key;
}

bool PwriteWhole(int fd, ConstBytes bytes, std::int64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = FileCalls().pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t PlaceOffset(std::size_t place) {
  return static_cast<std::int64_t>(kJournalHeaderSize + place * kJournalPlaceSize);
}

bool IsNote(const JournalPlaceRead& place) {
  return place.kind == JournalPlaceRead::kNote || place.kind == JournalPlaceRead::kDamaged;
}

}  // namespace

CAlarmJournal::CAlarmJournal(const std::string& folder, const std::string& dataFolder, bool withFile)
    : dataFolder_(dataFolder), folderTag_(JournalFolderTag(dataFolder)) {
  if (!withFile) return;
  file_ = std::make_unique<CInstanceFile>(folder, kJournalBaseName, kJournalExtension,
                                          [this](ConstBytes bytes) { return Mine(bytes); });
  if (!file_->Ok()) {
    AppendFileErrorLine(FileErrorStamp() + JoinFolder(folder, std::string(kJournalBaseName) + "-*" + kJournalExtension) +
                        ": no journal file can be made; alarms on their way are kept in memory only\r\n");
    file_.reset();
    return;
  }
  LoadOwn();
  file_->TakeOverEnded([this](const std::string& path, ConstBytes bytes) { return TakeOver(path, bytes); },
                       [this](const std::string& path) { GiveBack(path); }, {kOlderWaitingFileName});
  adopted_.clear();
  CrashPoint("journal-loaded");
}

// A journal with nothing in it goes; one with notes stays for the next start, all of it on disk.
CAlarmJournal::~CAlarmJournal() {
  if (!file_) return;
  if (Count() == 0 && afterEffects_.empty()) {
    file_->RemoveAndRelease();
  } else {
    Sync();
  }
}

std::string CAlarmJournal::FilePath() const { return file_ ? file_->Path() : std::string(); }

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
      if (IsNote(place)) p.image = place.entry;
      if (!place.mirrored) unforced_.insert(id);
    }
    if (!IsNote(place)) {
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
    if (IsNote(place)) entries.push_back(place.entry);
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

CAlarmJournal::Id CAlarmJournal::NewSlot() {
  slots_.emplace_back();
  std::lock_guard lock(mutex_);
  places_.emplace_back();
  return slots_.size() - 1;
}

void CAlarmJournal::Index(Id id) {
  Slot& slot = slots_[id];
  const JournalEntry& e = *slot.entry;
  bySequence_[e.sequence] = id;
  byKey_.emplace(KeyOf(e.alarm), id);
  slot.counted = e.state;
  ++counts_[static_cast<std::size_t>(e.state)];
  ++live_;
}

// The counts follow the state the caller set before saving.
void CAlarmJournal::Recount(Id id) {
  Slot& slot = slots_[id];
  if (slot.counted == slot.entry->state) return;
  --counts_[static_cast<std::size_t>(slot.counted)];
  ++counts_[static_cast<std::size_t>(slot.entry->state)];
  slot.counted = slot.entry->state;
}

void CAlarmJournal::Unindex(Id id) {
  const JournalEntry& e = *slots_[id].entry;
  bySequence_.erase(e.sequence);
  auto [first, last] = byKey_.equal_range(KeyOf(e.alarm));
  for (auto it = first; it != last; ++it) {
    if (it->second == id) {
      byKey_.erase(it);
      break;
    }
  }
  --counts_[static_cast<std::size_t>(slots_[id].counted)];
  --live_;
}

// The picture of a place changes: the note (with the mail thread's marks), or a free place.
void CAlarmJournal::SetImage(Id id, const JournalEntry* entry) {
  std::lock_guard lock(mutex_);
  Place& p = places_[id];
  if (entry) {
    p.image = *entry;
    p.image->done |= p.mailed;
  } else {
    p.image.reset();
    p.mailed = 0;
  }
  p.version = ++version_;
  unforced_.insert(id);
}

CAlarmJournal::Id CAlarmJournal::Add(const JournalEntry& entry) {
  Id id;
  if (free_.empty()) {
    id = NewSlot();
  } else {
    id = *free_.begin();
    free_.erase(free_.begin());
  }
  Slot& slot = slots_[id];
  slot.entry = entry;
  slot.entry->sequence = nextSequence_++;
  slot.finishing = false;
  Index(id);
  {
    std::lock_guard lock(mutex_);
    places_[id].mailed = 0;
    places_[id].stale = kBothCopies;  // a new note goes into both copies
  }
  SetImage(id, &*slot.entry);
  return id;
}

void CAlarmJournal::Save(Id id) {
  if (id >= slots_.size() || !slots_[id].entry || slots_[id].finishing) return;
  Recount(id);
  SetImage(id, &*slots_[id].entry);
}

void CAlarmJournal::SaveAfterEffects(Id id) {
  if (id >= slots_.size() || !slots_[id].entry || slots_[id].finishing) return;
  Recount(id);
  afterEffects_.insert(id);
}

// The entry leaves the journal now; its place is freed (and given again) once the effects of its
// steps are on disk.
void CAlarmJournal::RemoveAfterEffects(Id id) {
  if (id >= slots_.size() || !slots_[id].entry || slots_[id].finishing) return;
  Unindex(id);
  slots_[id].finishing = true;
  afterEffects_.insert(id);
}

void CAlarmJournal::Remove(Id id) {
  if (id >= slots_.size() || !slots_[id].entry) return;
  if (!slots_[id].finishing) Unindex(id);
  afterEffects_.erase(id);
  FreePlace(id);
  CutBackWhenEmpty();
}

bool CAlarmJournal::Reopen(Id id, std::uint64_t sequence) {
  if (id >= slots_.size() || !slots_[id].entry || slots_[id].entry->sequence != sequence) return false;
  if (slots_[id].finishing) {
    slots_[id].finishing = false;
    Index(id);
    afterEffects_.insert(id);
  }
  return true;
}

void CAlarmJournal::ReleaseAfterEffects() {
  for (Id id : std::exchange(afterEffects_, {})) {
    if (id >= slots_.size() || !slots_[id].entry) continue;
    if (slots_[id].finishing) {
      FreePlace(id);
    } else {
      SetImage(id, &*slots_[id].entry);
    }
  }
  CutBackWhenEmpty();
}

void CAlarmJournal::FreePlace(Id id) {
  slots_[id].entry.reset();
  slots_[id].finishing = false;
  SetImage(id, nullptr);
  free_.insert(id);
}

// With no note left the file is cut back to its header (at the next Sync).
void CAlarmJournal::CutBackWhenEmpty() {
  if (live_ != 0 || !afterEffects_.empty() || slots_.empty()) return;
  slots_.clear();
  free_.clear();
  std::lock_guard lock(mutex_);
  places_.clear();
  unforced_.clear();
}

bool CAlarmJournal::Sync() {
  if (!file_) return true;
  std::lock_guard lock(mutex_);
  if (!Differs()) return true;
  std::vector<Id> written;
  for (Id id = 0; id < places_.size(); ++id) {
    if (rewriteAll_ || unforced_.count(id) != 0) written.push_back(id);
  }
  const bool ok = WriteOut(written) && ForceFileData(file_->Fd()) && (named_ || (named_ = ForceFolderOf(file_->Path())));
  if (!ok) {
    // What the failed force was to keep may be lost now, whatever a later force answers.
    rewriteAll_ = true;
    NoteOutage();
    return false;
  }
  rewriteAll_ = false;
  outage_ = false;
  unforced_.clear();
  for (Id id : written) Mirror(id);
  return true;
}

bool CAlarmJournal::Differs() const {
  return rewriteAll_ || !named_ || !unforced_.empty() || placesOnFile_ != places_.size();
}

// The header and the file's length after a failure (or when they changed), then the places given.
bool CAlarmJournal::WriteOut(const std::vector<Id>& places) {
  if (rewriteAll_ && !PwriteWhole(file_->Fd(), EncodeJournalHeader(dataFolder_), 0)) return false;
  if (rewriteAll_ || placesOnFile_ > places_.size()) {
    if (FileCalls().ftruncate(file_->Fd(), static_cast<off_t>(PlaceOffset(places_.size()))) != 0) return false;
    placesOnFile_ = places_.size();
  }
  return std::all_of(places.begin(), places.end(), [this](Id id) { return WritePlace(id); });
}

// The place's picture into the copy that may change (both in one write, for a note not forced yet).
bool CAlarmJournal::WritePlace(Id id) {
  const Place& p = places_[id];
  const JournalCopyBytes copy = EncodeJournalCopy(p.image ? &*p.image : nullptr, folderTag_, p.version);
  std::array<std::uint8_t, kJournalPlaceSize> both{};
  std::copy(copy.begin(), copy.end(), both.begin());
  std::copy(copy.begin(), copy.end(), both.begin() + kJournalCopySize);
  const bool ok = p.stale == kBothCopies ? PwriteWhole(file_->Fd(), both, PlaceOffset(id))
                                         : PwriteWhole(file_->Fd(), copy, PlaceOffset(id) + p.stale * kJournalCopySize);
  if (ok) placesOnFile_ = std::max(placesOnFile_, id + 1);
  return ok;
}

// The version just forced goes into the place's other copy as well: the next write changes that
// copy, and until then a damaged byte in one copy loses nothing.
void CAlarmJournal::Mirror(Id id) {
  Place& p = places_[id];
  if (p.stale == kBothCopies) {
    p.stale = 0;
    return;
  }
  p.stale = 1 - p.stale;
  if (!WritePlace(id)) {
    rewriteAll_ = true;
    NoteOutage();
  }
}

// The force is the owner's: the mark is written here and forced with the owner's next Sync (its
// mutex keeps the two apart), so the owner's force answers for it too.
void CAlarmJournal::MarkMailed(Id id, std::uint64_t sequence, std::uint64_t bit) {
  std::lock_guard lock(mutex_);
  if (id >= places_.size() || !places_[id].image || places_[id].image->sequence != sequence) return;
  Place& p = places_[id];
  p.mailed |= bit;
  p.image->done |= bit;
  p.version = ++version_;
  if (!file_) return;
  unforced_.insert(id);
  if (!WritePlace(id)) {
    rewriteAll_ = true;
    NoteOutage();
  }
}

std::uint64_t CAlarmJournal::Mailed(Id id) const {
  std::lock_guard lock(mutex_);
  return id < places_.size() ? places_[id].mailed : 0;
}

bool CAlarmJournal::Holds(Id id, std::uint64_t sequence) const {
  return id < slots_.size() && slots_[id].entry && !slots_[id].finishing && slots_[id].entry->sequence == sequence;
}

std::vector<CAlarmJournal::Id> CAlarmJournal::InOrder(JournalState state) const {
  std::vector<Id> ids;
  ids.reserve(Count(state));
  for (const auto& [sequence, id] : bySequence_) {
    if (slots_[id].entry->state == state) ids.push_back(id);
  }
  return ids;
}

std::vector<CAlarmJournal::Id> CAlarmJournal::WithKey(const AlarmRecord& alarm) const {
  std::vector<Id> ids;
  auto [first, last] = byKey_.equal_range(KeyOf(alarm));
  for (auto it = first; it != last; ++it) ids.push_back(it->second);
  return ids;
}

std::optional<bool> CAlarmJournal::NotedOnDisk(const std::string& folder, const std::string& dataFolder,
                                               const AlarmRecord& alarm) {
  const std::string key = KeyOf(alarm);
  bool noted = false;
  const bool read = CInstanceFile::ReadOthers(folder, kJournalBaseName, kJournalExtension,
                                              [&](const std::string&, ConstBytes bytes) {
    const JournalHeaderRead header = ReadJournalHeader(bytes);
    if (header.kind == JournalHeaderRead::kNone || !JournalOfFolder(header, dataFolder)) return;
    for (const JournalPlaceRead& place : ReadJournalPlaces(bytes, header)) {
      noted = noted || (IsNote(place) && KeyOf(place.entry.alarm) == key);
    }
  });
  if (noted) return true;
  if (!read) return std::nullopt;
  return false;
}

void CAlarmJournal::NoteOutage() {
  if (outage_) return;
  outage_ = true;
  AppendFileErrorLine(FileErrorStamp() + file_->Path() +
                      ": the journal cannot be written to disk; alarms on their way are kept in memory until it "
                      "can\r\n");
}

}  // namespace korv
