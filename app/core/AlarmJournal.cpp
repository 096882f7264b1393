#include "app/core/AlarmJournal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "app/core/CrashPoint.h"
#include "app/core/InstanceFile.h"
#include "store/files/FolderJoin.h"
#include "store/files/ForceToDisk.h"
#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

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

// A journal with notes stays for the next start, all of it on disk; one with nothing in it goes,
// once that is on disk too (a removal a power cut undoes brings back no note).
CAlarmJournal::~CAlarmJournal() {
  if (!file_) return;
  if (Sync() && Count() == 0 && afterEffects_.empty()) file_->RemoveAndRelease();
}

std::string CAlarmJournal::FilePath() const { return file_ ? file_->Path() : std::string(); }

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
  byKey_.emplace(NoteKey(e.alarm), id);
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
  auto [first, last] = byKey_.equal_range(NoteKey(e.alarm));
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
  auto [first, last] = byKey_.equal_range(NoteKey(alarm));
  for (auto it = first; it != last; ++it) ids.push_back(it->second);
  return ids;
}

void CAlarmJournal::NoteOutage() {
  if (outage_) return;
  outage_ = true;
  AppendFileErrorLine(FileErrorStamp() + file_->Path() +
                      ": the journal cannot be written to disk; alarms on their way are kept in memory until it "
                      "can\r\n");
}

}  // namespace korv
