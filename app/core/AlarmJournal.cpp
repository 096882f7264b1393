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

// A note's alarm as a log line names it, from bytes that may be damaged: the site id's printable
// characters and the stamp's numbers.
std::string AlarmLogName(const AlarmRecord& alarm) {
  return "site \"" + PrintableSiteId(alarm) + "\" at " + AlarmStampText(alarm) + ", type " + std::to_string(AlarmType(alarm));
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
                       {kOlderWaitingFileName});
  CrashPoint("journal-loaded");
}

CAlarmJournal::~CAlarmJournal() {
  // A journal with nothing in it goes; one with notes stays for the next start.
  if (file_ && Count() == 0 && !HasWritesAfterEffects()) file_->RemoveAndRelease();
}

std::string CAlarmJournal::FilePath() const { return file_ ? file_->Path() : std::string(); }

// A new file, one that is no journal, or the journal of an instance on this data folder (also one
// whose header is damaged: its records tell the folder).
bool CAlarmJournal::Mine(ConstBytes bytes) const {
  const JournalHeaderRead header = ReadJournalHeader(bytes);
  return header.kind == JournalHeaderRead::kNone || JournalOfFolder(header, dataFolder_);
}

// What an earlier run of this instance's file left: its entries keep their places. A file of an
// older version, or one whose header or records were damaged, is written again whole (a damaged
// note with its mark).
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
                        ": the journal's header is damaged; its notes are of this data folder and its header is "
                        "written again\r\n");
  }
  const bool damagedNotes = LoadEntries(bytes);
  const bool rewrite = header.kind == JournalHeaderRead::kDamaged || header.version != kJournalVersion || damagedNotes;
  headerWritten_ = !rewrite;
  if (rewrite) NoteWrite(WriteAll() && Sync());
}

// The entries of a journal file, a free place as kFree. A damaged note keeps its kind and is
// resolved against the store (the damaged notes are logged once for the file). A damaged note
// whose kind cannot be told is logged with its alarm: acted on as an alarm's note it might forward
// an acknowledged alarm again, as an acknowledgement it might acknowledge an alarm nobody saw, so
// where the store holds its alarm nothing of it is done again, and where it does not its alarm is
// entered (an alarm is never lost to a damaged byte).
CAlarmJournal::FileEntries CAlarmJournal::EntriesOf(ConstBytes bytes, const std::string& path) {
  const JournalHeaderRead header = ReadJournalHeader(bytes);
  FileEntries read;
  int damaged = 0;
  for (std::size_t at = kJournalHeaderSize; at + kJournalRecordSize <= bytes.size(); at += kJournalRecordSize) {
    JournalEntry e;
    const RecordRead record = DecodeJournalRecord(bytes.subspan(at, kJournalRecordSize), header.version, e);
    if (record == RecordRead::kDamaged) ++damaged;
    if (record == RecordRead::kDamaged && e.kindUnknown) {
      AppendFileErrorLine(FileErrorStamp() + path + ": a damaged note of " + AlarmLogName(e.alarm) +
                          " cannot tell an alarm's note from an acknowledgement; where the store holds its alarm "
                          "it is neither forwarded nor acknowledged again, where it does not the alarm is entered\r\n");
    }
    read.entries.push_back(record == RecordRead::kFree ? JournalEntry{JournalState::kFree} : e);
  }
  if (damaged > 0) {
    AppendFileErrorLine(FileErrorStamp() + path + ": " + std::to_string(damaged) +
                        " notes damaged (a write cut short); each is resolved against the store as the kind of note "
                        "it was\r\n");
    read.damaged = true;
  }
  return read;
}

// This instance's own entries keep their places: their ids are their records. A damaged note's
// arrival sequence is not trusted (another note's would hide it): it comes after the whole ones.
// True when some record was damaged.
bool CAlarmJournal::LoadEntries(ConstBytes bytes) {
  const FileEntries read = EntriesOf(bytes, file_->Path());
  std::vector<Id> damaged;
  for (const JournalEntry& e : read.entries) {
    const Id id = NewSlot();
    if (e.state == JournalState::kFree) {
      free_.insert(id);
    } else if (e.damaged) {
      slots_[id].entry = e;
      damaged.push_back(id);
    } else {
      slots_[id].entry = e;
      nextSequence_ = std::max(nextSequence_, e.sequence + 1);
      Index(id);
    }
  }
  for (Id id : damaged) {
    slots_[id].entry->sequence = nextSequence_++;
    Index(id);
  }
  // What the file holds, for the mail thread's marks (a record of an older version, or a damaged
  // one, is written again whole before any mark).
  for (Id id = 0; id < slots_.size(); ++id) {
    if (slots_[id].entry) slots_[id].onFile = EncodeJournalRecord(*slots_[id].entry, folderTag_);
  }
  return read.damaged;
}

bool CAlarmJournal::TakeOver(const std::string& path, ConstBytes bytes) {
  std::vector<JournalEntry> entries;
  if (IsOlderWaitingFile(path)) {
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
    entries = EntriesOf(bytes, path).entries;
    std::erase_if(entries, [](const JournalEntry& e) { return e.state == JournalState::kFree; });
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
  finishing_[id] = *std::exchange(slots_[id].entry, std::nullopt);
  afterEffects_.erase(id);
  unwritten_.erase(id);
  freeAfterEffects_.insert(id);
}

void CAlarmJournal::Remove(Id id) {
  if (id >= slots_.size() || !slots_[id].entry) return;
  RemoveAfterEffects(id);
  freeAfterEffects_.erase(id);
  finishing_.erase(id);
  Free(id);
}

bool CAlarmJournal::Reopen(Id id, std::uint64_t sequence) {
  if (id < slots_.size() && slots_[id].entry) return slots_[id].entry->sequence == sequence;
  const auto finishing = finishing_.find(id);
  if (finishing == finishing_.end() || finishing->second.sequence != sequence) return false;
  slots_[id].entry = finishing->second;
  finishing_.erase(finishing);
  freeAfterEffects_.erase(id);
  Index(id);
  afterEffects_.insert(id);
  return true;
}

// A place cleared on file; the file is cut back to its header when no note is left.
void CAlarmJournal::Free(Id id) {
  if (live_ == 0 && freeAfterEffects_.empty() && afterEffects_.empty()) {
    std::lock_guard lock(fileMutex_);
    slots_.clear();
    free_.clear();
    unwritten_.clear();
    finishing_.clear();
    if (file_) {
      dirty_ = true;
      NoteWrite(FileCalls().ftruncate(file_->Fd(), kJournalHeaderSize) == 0);
    }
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
  for (Id id : freed) {
    finishing_.erase(id);
    Free(id);
  }
}

bool CAlarmJournal::Sync() {
  if (mailForceLost_.exchange(false)) rewrite_ = true;
  if (!file_ || (!dirty_ && !rewrite_ && unwritten_.empty() && headerWritten_)) return true;
  const bool written = rewrite_ ? WriteAgain() : WriteUnwritten();
  dirty_ = false;  // what the mail thread writes from here on may come after the force
  const bool forced = written && ForceFileData(file_->Fd());
  if (forced) {
    rewrite_ = false;
    writeFailed_ = false;
    return true;
  }
  // What the failed force was to keep may be lost now, whatever a later force answers.
  if (written) rewrite_ = true;
  dirty_ = true;
  NoteOutage();
  return false;
}

// The force is made outside the lock, on a descriptor of its own (the owner may close the
// journal meanwhile), so that the owner's writes never wait for it; the owner learns of the mark
// (and may then finish the note) only once it is forced. A record not on file yet takes the mark
// with its first write, which the owner forces.
void CAlarmJournal::MarkMailed(Id id, std::uint64_t bit) {
  int fd = -1;
  bool written = true;
  {
    std::lock_guard lock(fileMutex_);
    if (id >= slots_.size()) return;
    Slot& slot = slots_[id];
    slot.mailed |= bit;
    if (file_ && headerWritten_ && !IsFreeJournalRecord(slot.onFile)) {
      const JournalRecordBytes marked = MarkJournalRecordDone(slot.onFile, bit);
      written = PwriteWhole(file_->Fd(), marked, RecordOffset(id));
      if (written) slot.onFile = marked;
      fd = written ? ::dup(file_->Fd()) : -1;
      written = written && fd >= 0;
    }
  }
  const bool forced = written && (fd < 0 || ForceFileData(fd));
  if (fd >= 0) ::close(fd);
  if (forced) {
    mailForceFailed_ = false;
  } else {
    NoteMailForceFailed();
  }
  std::lock_guard lock(fileMutex_);
  if (id >= slots_.size()) return;  // the journal was emptied meanwhile
  if (!forced) slots_[id].mailUnforced |= bit;
  slots_[id].mailFinished |= bit;
}

// What the failed force was to keep may be lost, the owner's notes too: the file is written again
// whole before the owner's next force counts. Logged once until a force works.
void CAlarmJournal::NoteMailForceFailed() {
  mailForceLost_ = true;
  dirty_ = true;
  if (!mailForceFailed_.exchange(true)) {
    AppendFileErrorLine(FileErrorStamp() + FilePath() +
                        ": an e-mail's mark could not be forced to disk; it is written again with the next marks\r\n");
  }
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

bool CAlarmJournal::WriteHeader() {
  dirty_ = true;
  return PwriteWhole(file_->Fd(), EncodeJournalHeader(dataFolder_), 0);
}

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
    const std::optional<JournalEntry>& entry = slots_[id].entry;
    if (!WriteRecord(id, entry ? EncodeJournalRecord(*entry, folderTag_) : JournalRecordBytes{})) return false;
  }
  unwritten_.clear();
  return true;
}

// The file as it was last written (a record whose marks wait for their effects as it was before
// them, a place freed after them as it was), after a force that failed: each place written
// again, so that the next force has it all to write.
bool CAlarmJournal::WriteAgain() {
  {
    std::lock_guard lock(fileMutex_);
    if (!WriteHeader() || FileCalls().ftruncate(file_->Fd(), static_cast<off_t>(RecordOffset(slots_.size()))) != 0) {
      return false;
    }
    headerWritten_ = true;
  }
  for (Id id = 0; id < slots_.size(); ++id) {
    if (unwritten_.count(id) == 0 && !WriteRecord(id, slots_[id].onFile)) return false;
  }
  return WriteUnwritten();
}

// One write of the whole record: a crash leaves it as it was before or after, never between.
// Records that could not be written before are written first, once the file takes writes again.
void CAlarmJournal::Write(Id id) {
  if (id >= slots_.size() || !slots_[id].entry) return;
  Recount(id);
  if (!file_) return;
  unwritten_.insert(id);
  NoteWrite(WriteUnwritten());
}

bool CAlarmJournal::WriteUnwritten() {
  {
    std::lock_guard lock(fileMutex_);
    if (!headerWritten_) headerWritten_ = WriteHeader();
  }
  if (!headerWritten_) return false;
  for (auto it = unwritten_.begin(); it != unwritten_.end();) {
    JournalEntry e = *slots_[*it].entry;
    e.done |= slots_[*it].mailed.load();
    if (!WriteRecord(*it, EncodeJournalRecord(e, folderTag_))) return false;
    it = unwritten_.erase(it);
  }
  return true;
}

bool CAlarmJournal::WriteRecord(Id id, const JournalRecordBytes& bytes) {
  std::lock_guard lock(fileMutex_);
  // The mail thread's marks since the bytes were made are kept.
  JournalRecordBytes record = bytes;
  if (!IsFreeJournalRecord(bytes) && slots_[id].mailed.load() != 0) record = MarkJournalRecordDone(bytes, slots_[id].mailed.load());
  dirty_ = true;
  if (!PwriteWhole(file_->Fd(), record, RecordOffset(id))) return false;
  slots_[id].onFile = record;
  return true;
}

std::int64_t CAlarmJournal::RecordOffset(Id id) {
  return static_cast<std::int64_t>(kJournalHeaderSize + id * kJournalRecordSize);
}

// A write that worked ends no outage: what it wrote is known only once forced.
void CAlarmJournal::NoteWrite(bool ok) {
  if (!ok) NoteOutage();
}

void CAlarmJournal::NoteOutage() {
  if (!writeFailed_) {
    AppendFileErrorLine(FileErrorStamp() + file_->Path() +
                        ": the journal cannot be written to disk; alarms on their way are kept in memory until it "
                        "can\r\n");
  }
  writeFailed_ = true;
}

}  // namespace korv
