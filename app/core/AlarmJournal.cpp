#include "app/core/AlarmJournal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/core/InstanceFile.h"
#include "store/files/FolderJoin.h"
#include "store/files/ForceToDisk.h"
#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

constexpr std::uint32_t kFirstVersion = 1;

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

bool IsAcknowledgement(const JournalEntry& e) { return e.state == JournalState::kAcknowledging; }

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

std::vector<std::uint8_t> ReadAll(int fd) {
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 64 * 1024> piece{};
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, piece.data(), piece.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + n);
    at += n;
  }
  return bytes;
}

}  // namespace

CAlarmJournal::CAlarmJournal(const std::string& folder, const std::string& dataFolder, bool withFile)
    : dataFolder_(dataFolder) {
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
                       {kOlderWaitingFileName});
}

CAlarmJournal::~CAlarmJournal() {
  // A journal with nothing in it goes; one with notes stays for the next start.
  if (file_ && Count() == 0 && !HasWritesAfterEffects()) file_->RemoveAndRelease();
}

std::string CAlarmJournal::FilePath() const { return file_ ? file_->Path() : std::string(); }

// A new file, one that is no journal, the journal of an instance on this data folder, or one
// whose header was damaged (its notes are looked for in this folder's store).
bool CAlarmJournal::Mine(ConstBytes bytes) const {
  const JournalHeaderRead header = ReadJournalHeader(bytes);
  return header.kind != JournalHeaderRead::kWhole || header.dataFolder == dataFolder_;
}

// What an earlier run of this instance's file left: its entries keep their places. A file of the
// first version, or one whose header or records were damaged, is written again whole.
void CAlarmJournal::LoadOwn() {
  const std::vector<std::uint8_t> bytes = ReadAll(file_->Fd());
  const JournalHeaderRead header = ReadJournalHeader(bytes);
  if (header.kind == JournalHeaderRead::kNone) {
    if (!bytes.empty()) AppendFileErrorLine(FileErrorStamp() + file_->Path() + ": not a journal; started again\r\n");
    {
      std::lock_guard lock(fileMutex_);
      headerWritten_ = FileCalls().ftruncate(file_->Fd(), 0) == 0 && WriteHeader();
    }
    // A new journal's name is on disk before any note in it counts.
    NoteWrite(headerWritten_ && Sync() && ForceFolderOf(file_->Path()));
    return;
  }
  if (header.kind == JournalHeaderRead::kDamaged) {
    AppendFileErrorLine(FileErrorStamp() + file_->Path() +
                        ": the journal's header is damaged; its notes are taken for this data folder\r\n");
  }
  LoadEntries(bytes);
  const bool rewrite = header.kind == JournalHeaderRead::kDamaged || header.version == kFirstVersion ||
                       std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.entry && s.entry->damaged; });
  headerWritten_ = !rewrite;
  if (rewrite) NoteWrite(WriteAll() && Sync());
}

// The entries of a journal file; a damaged record is logged once for the file and kept as an
// alarm whose store write is to be looked for.
std::vector<JournalEntry> CAlarmJournal::EntriesOf(ConstBytes bytes, const std::string& path) {
  const JournalHeaderRead header = ReadJournalHeader(bytes);
  std::vector<JournalEntry> entries;
  int damaged = 0;
  for (std::size_t at = kJournalHeaderSize; at + kJournalRecordSize <= bytes.size(); at += kJournalRecordSize) {
    JournalEntry e;
    const RecordRead read = DecodeJournalRecord(bytes.subspan(at, kJournalRecordSize), header.version, e);
    if (read == RecordRead::kDamaged) {
      ++damaged;
      e.state = JournalState::kAppending;
    }
    entries.push_back(read == RecordRead::kFree ? JournalEntry{JournalState::kFree} : e);
  }
  if (damaged > 0) {
    AppendFileErrorLine(FileErrorStamp() + path + ": " + std::to_string(damaged) +
                        " notes damaged (a write cut short); their alarms are looked for in the store\r\n");
  }
  return entries;
}

// This instance's own entries keep their places: their ids are their records.
void CAlarmJournal::LoadEntries(ConstBytes bytes) {
  for (const JournalEntry& e : EntriesOf(bytes, file_->Path())) {
    const Id id = NewSlot();
    if (e.state == JournalState::kFree) {
      free_.insert(id);
      continue;
    }
    slots_[id].entry = e;
    // What the file holds, for the mail thread's marks (a record of the first version, or a damaged
    // one, is written again whole before any mark).
    slots_[id].onFile = EncodeJournalRecord(e);
    nextSequence_ = std::max(nextSequence_, e.sequence + 1);
    Index(id);
  }
}

bool CAlarmJournal::TakeOver(const std::string& path, ConstBytes bytes) {
  std::vector<JournalEntry> entries;
  if (IsOlderWaitingFile(path)) {
    entries = OlderWaitingEntries(bytes);
  } else if (Mine(bytes) && ReadJournalHeader(bytes).kind != JournalHeaderRead::kNone) {
    entries = EntriesOf(bytes, path);
    std::erase_if(entries, [](const JournalEntry& e) { return e.state == JournalState::kFree; });
  } else {
    return false;
  }
  // The other file goes only once every note is on disk here: else it stays for a later start,
  // and nothing of it is kept here meanwhile (it would be done twice).
  return Adopt(std::move(entries));
}

// A note the journal holds already (a take-over that a power cut repeated) is not taken twice.
bool CAlarmJournal::Noted(const JournalEntry& entry) const {
  for (Id id : WithKey(entry.alarm)) {
    if (IsAcknowledgement(Entry(id)) == IsAcknowledgement(entry)) return true;
  }
  return false;
}

bool CAlarmJournal::Adopt(std::vector<JournalEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const JournalEntry& a, const JournalEntry& b) { return a.sequence < b.sequence; });
  std::vector<Id> added;
  for (JournalEntry& e : entries) {
    if (Noted(e)) continue;
    e.fromEarlierRun = true;
    added.push_back(Add(e));
  }
  if (added.empty() || (!writeFailed_ && Sync())) return true;
  for (Id id : added) Remove(id);
  return false;
}

CAlarmJournal::Id CAlarmJournal::NewSlot() {
  std::lock_guard lock(fileMutex_);
  slots_.emplace_back();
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
  slot.mailed = 0;
  slot.mailFinished = 0;
  slot.mailUnforced = 0;
  Index(id);
  Write(id);
  return id;
}

void CAlarmJournal::Save(Id id) {
  if (afterEffects_.count(id)) return;  // written with the marks that wait for their effects
  Write(id);
}

void CAlarmJournal::SaveAfterEffects(Id id) {
  if (id >= slots_.size() || !slots_[id].entry) return;
  Recount(id);
  afterEffects_.insert(id);
}

// The entry leaves the journal now; its place is cleared on file (and given again) once the
// effects of its steps are on disk.
void CAlarmJournal::RemoveAfterEffects(Id id) {
  if (id >= slots_.size() || !slots_[id].entry) return;
  Unindex(id);
  slots_[id].entry.reset();
  afterEffects_.erase(id);
  unwritten_.erase(id);
  freeAfterEffects_.insert(id);
}

void CAlarmJournal::Remove(Id id) {
  if (id >= slots_.size() || !slots_[id].entry) return;
  RemoveAfterEffects(id);
  freeAfterEffects_.erase(id);
  Free(id);
}

// A place cleared on file; the file is cut back to its header when no note is left.
void CAlarmJournal::Free(Id id) {
  if (live_ == 0 && freeAfterEffects_.empty() && afterEffects_.empty()) {
    std::lock_guard lock(fileMutex_);
    slots_.clear();
    free_.clear();
    unwritten_.clear();
    if (file_) NoteWrite(FileCalls().ftruncate(file_->Fd(), kJournalHeaderSize) == 0);
    return;
  }
  if (id >= slots_.size()) return;  // gone with the rest when the file was cut back
  free_.insert(id);
  if (file_) NoteWrite(WriteRecord(id, JournalRecordBytes{}));
}

void CAlarmJournal::WriteAfterEffects() {
  const std::set<Id> marks = std::exchange(afterEffects_, {});
  for (Id id : marks) Write(id);
  const std::set<Id> freed = std::exchange(freeAfterEffects_, {});
  for (Id id : freed) Free(id);
}

bool CAlarmJournal::Sync() { return !file_ || ForceFileData(file_->Fd()); }

// The force is made outside the lock, so that the owner's writes never wait for it; the owner
// learns of the mark (and may then finish the note) only once it is forced. A record not on file
// yet takes the mark with its first write, which the owner forces.
void CAlarmJournal::MarkMailed(Id id, std::uint64_t bit) {
  Slot* slot = nullptr;
  int fd = -1;
  bool written = true;
  {
    std::lock_guard lock(fileMutex_);
    if (id >= slots_.size()) return;
    slot = &slots_[id];  // a deque's elements stay where they are as the owner adds more
    slot->mailed |= bit;
    if (file_ && headerWritten_ && !IsFreeJournalRecord(slot->onFile)) {
      const JournalRecordBytes marked = MarkJournalRecordDone(slot->onFile, bit);
      written = PwriteWhole(file_->Fd(), marked, RecordOffset(id));
      if (written) slot->onFile = marked;
      fd = file_->Fd();
    }
  }
  const bool forced = written && (fd < 0 || ForceFileData(fd));
  if (forced) {
    mailForceFailed_ = false;
  } else if (!mailForceFailed_.exchange(true)) {
    AppendFileErrorLine(FileErrorStamp() + FilePath() +
                        ": an e-mail's mark could not be forced to disk; it is written again with the next marks\r\n");
  }
  if (!forced) slot->mailUnforced |= bit;
  slot->mailFinished |= bit;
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

bool CAlarmJournal::WriteHeader() { return PwriteWhole(file_->Fd(), EncodeJournalHeader(dataFolder_), 0); }

// The file as memory holds it: the header, then every place (a free one as zeros), at its length.
bool CAlarmJournal::WriteAll() {
  {
    std::lock_guard lock(fileMutex_);
    if (FileCalls().ftruncate(file_->Fd(), static_cast<off_t>(RecordOffset(slots_.size()))) != 0 || !WriteHeader()) {
      return false;
    }
    headerWritten_ = true;
  }
  for (Id id = 0; id < slots_.size(); ++id) {
    if (!WriteRecord(id, slots_[id].entry ? EncodeJournalRecord(*slots_[id].entry) : JournalRecordBytes{})) return false;
  }
  unwritten_.clear();
  return true;
}

// One write of the whole record: a crash leaves it as it was before or after, never between.
// Records that could not be written before are written first, once the file takes writes again.
void CAlarmJournal::Write(Id id) {
  if (id >= slots_.size() || !slots_[id].entry) return;
  Recount(id);
  if (!file_) return;
  unwritten_.insert(id);
  {
    std::lock_guard lock(fileMutex_);
    if (!headerWritten_) headerWritten_ = WriteHeader();
  }
  if (!headerWritten_) {
    NoteWrite(false);
    return;
  }
  for (auto it = unwritten_.begin(); it != unwritten_.end();) {
    JournalEntry e = *slots_[*it].entry;
    e.done |= slots_[*it].mailed.load();
    if (!WriteRecord(*it, EncodeJournalRecord(e))) {
      NoteWrite(false);
      return;
    }
    it = unwritten_.erase(it);
  }
  NoteWrite(true);
}

bool CAlarmJournal::WriteRecord(Id id, const JournalRecordBytes& bytes) {
  std::lock_guard lock(fileMutex_);
  // The mail thread's marks since the bytes were made are kept.
  JournalRecordBytes record = bytes;
  if (!IsFreeJournalRecord(bytes) && slots_[id].mailed.load() != 0) record = MarkJournalRecordDone(bytes, slots_[id].mailed.load());
  if (!PwriteWhole(file_->Fd(), record, RecordOffset(id))) return false;
  slots_[id].onFile = record;
  return true;
}

std::int64_t CAlarmJournal::RecordOffset(Id id) {
  return static_cast<std::int64_t>(kJournalHeaderSize + id * kJournalRecordSize);
}

void CAlarmJournal::NoteWrite(bool ok) {
  if (!ok && !writeFailed_) {
    AppendFileErrorLine(FileErrorStamp() + file_->Path() +
                        ": the journal cannot be written; alarms on their way are kept in memory until it can\r\n");
  }
  writeFailed_ = !ok;
}

}  // namespace korv
