#include "app/core/AlarmJournal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "app/core/InstanceFile.h"
#include "store/files/FixedText.h"
#include "store/files/FolderJoin.h"
#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

constexpr std::size_t kRecordSize = kJournalRecordSize;
constexpr std::size_t kHeaderSize = kJournalHeaderSize;
constexpr char kMagic[] = "KORVANE JOURNAL";  // with its terminator: 16 bytes
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kLayoutSize = 28;  // magic, version, record size, header size
constexpr std::size_t kDataFolderField = kLayoutSize;

namespace Field {
constexpr std::size_t state = 0;
constexpr std::size_t alarm = 1;
constexpr std::size_t storeOffset = 40;
constexpr std::size_t toDo = 48;
constexpr std::size_t done = 56;
constexpr std::size_t enteredAt = 64;
constexpr std::size_t sequence = 72;
}  // namespace Field

using Record = std::array<std::uint8_t, kRecordSize>;
using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;

std::uint64_t ReadU64(ConstBytes b, std::size_t off) {
  return static_cast<std::uint64_t>(ReadU32(b, off)) | static_cast<std::uint64_t>(ReadU32(b, off + 4)) << 32;
}

void WriteU64(Bytes b, std::size_t off, std::uint64_t v) {
  WriteU32(b, off, static_cast<std::uint32_t>(v));
  WriteU32(b, off + 4, static_cast<std::uint32_t>(v >> 32));
}

Record Encode(const JournalEntry& e) {
  Record r{};
  r[Field::state] = static_cast<std::uint8_t>(e.state);
  std::copy(e.alarm.begin(), e.alarm.end(), r.begin() + Field::alarm);
  WriteU64(r, Field::storeOffset, static_cast<std::uint64_t>(e.storeOffset));
  WriteU64(r, Field::toDo, e.toDo);
  WriteU64(r, Field::done, e.done);
  WriteU64(r, Field::enteredAt, static_cast<std::uint64_t>(e.enteredAt));
  WriteU64(r, Field::sequence, e.sequence);
  return r;
}

std::optional<JournalEntry> Decode(ConstBytes r) {
  const std::uint8_t state = r[Field::state];
  if (state < static_cast<std::uint8_t>(JournalState::kWaiting) || state > static_cast<std::uint8_t>(JournalState::kStored)) {
    return std::nullopt;
  }
  JournalEntry e;
  e.state = static_cast<JournalState>(state);
  std::copy_n(r.begin() + Field::alarm, kAlarmRecordSize, e.alarm.begin());
  e.storeOffset = static_cast<std::int64_t>(ReadU64(r, Field::storeOffset));
  e.toDo = ReadU64(r, Field::toDo);
  e.done = ReadU64(r, Field::done);
  e.enteredAt = static_cast<std::int64_t>(ReadU64(r, Field::enteredAt));
  e.sequence = ReadU64(r, Field::sequence);
  e.fromEarlierRun = true;
  return e;
}

HeaderBytes Header(const std::string& dataFolder) {
  HeaderBytes h{};
  std::memcpy(h.data(), kMagic, sizeof kMagic);
  WriteU32(h, 16, kVersion);
  WriteU32(h, 20, kRecordSize);
  WriteU32(h, 24, kHeaderSize);
  WriteFixedText(h, kDataFolderField, kHeaderSize - kDataFolderField, dataFolder);
  return h;
}

bool IsJournal(ConstBytes bytes) {
  const HeaderBytes h = Header({});
  return bytes.size() >= kHeaderSize && std::equal(h.begin(), h.begin() + kLayoutSize, bytes.begin());
}

std::string DataFolderOf(ConstBytes bytes) { return ReadFixedText(bytes, kDataFolderField, kHeaderSize - kDataFolderField); }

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

// The entries of a journal's bytes; a damaged record is skipped.
std::vector<JournalEntry> JournalEntries(ConstBytes bytes) {
  std::vector<JournalEntry> entries;
  for (std::size_t at = kHeaderSize; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    if (auto e = Decode(bytes.subspan(at, kRecordSize))) entries.push_back(*e);
  }
  return entries;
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
  if (file_ && Count() == 0) file_->RemoveAndRelease();
}

std::string CAlarmJournal::FilePath() const { return file_ ? file_->Path() : std::string(); }

// A new file, one that is no journal, or the journal of an instance on this data folder.
bool CAlarmJournal::Mine(ConstBytes bytes) const { return !IsJournal(bytes) || DataFolderOf(bytes) == dataFolder_; }

// What an earlier run of this instance's file left: its entries keep their places.
void CAlarmJournal::LoadOwn() {
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 64 * 1024> piece{};
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(file_->Fd(), piece.data(), piece.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + n);
    at += n;
  }
  if (!IsJournal(bytes)) {
    if (!bytes.empty()) {
      AppendFileErrorLine(FileErrorStamp() + file_->Path() + ": not a journal; started again\r\n");
    }
    headerWritten_ = FileCalls().ftruncate(file_->Fd(), 0) == 0 && WriteHeader();
    NoteWrite(headerWritten_);
    return;
  }
  headerWritten_ = true;
  for (std::size_t at = kHeaderSize; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    std::optional<JournalEntry> e = Decode(ConstBytes(bytes).subspan(at, kRecordSize));
    const Id id = slots_.size();
    slots_.push_back(e);
    if (!e) free_.insert(id);
    if (e) nextSequence_ = std::max(nextSequence_, e->sequence + 1);
  }
}

bool CAlarmJournal::TakeOver(const std::string& path, ConstBytes bytes) {
  if (IsOlderWaitingFile(path)) {
    Adopt(OlderWaitingEntries(bytes));
  } else if (IsJournal(bytes) && DataFolderOf(bytes) == dataFolder_) {
    Adopt(JournalEntries(bytes));
  } else {
    return false;
  }
  // Kept only when every note reached this instance's file: else the other stays for later.
  return !writeFailed_;
}

void CAlarmJournal::Adopt(std::vector<JournalEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const JournalEntry& a, const JournalEntry& b) { return a.sequence < b.sequence; });
  for (JournalEntry& e : entries) {
    e.fromEarlierRun = true;
    Add(e);
  }
}

CAlarmJournal::Id CAlarmJournal::Add(const JournalEntry& entry) {
  Id id;
  if (free_.empty()) {
    id = slots_.size();
    slots_.emplace_back();
  } else {
    id = *free_.begin();
    free_.erase(free_.begin());
  }
  slots_[id] = entry;
  slots_[id]->sequence = nextSequence_++;
  Write(id);
  return id;
}

void CAlarmJournal::Save(Id id) { Write(id); }

void CAlarmJournal::Remove(Id id) {
  if (id >= slots_.size() || !slots_[id]) return;
  slots_[id].reset();
  free_.insert(id);
  unwritten_.erase(id);
  if (Count() == 0) {
    slots_.clear();
    free_.clear();
    if (file_) NoteWrite(FileCalls().ftruncate(file_->Fd(), kHeaderSize) == 0);
    return;
  }
  if (file_) {
    const std::uint8_t freeState = static_cast<std::uint8_t>(JournalState::kFree);
    NoteWrite(PwriteWhole(file_->Fd(), ConstBytes(&freeState, 1), RecordOffset(id)));
  }
}

std::vector<CAlarmJournal::Id> CAlarmJournal::InOrder(JournalState state) const {
  std::vector<Id> ids;
  for (Id id = 0; id < slots_.size(); ++id) {
    if (slots_[id] && slots_[id]->state == state) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end(), [this](Id a, Id b) { return slots_[a]->sequence < slots_[b]->sequence; });
  return ids;
}

std::size_t CAlarmJournal::Count(JournalState state) const {
  return static_cast<std::size_t>(
      std::count_if(slots_.begin(), slots_.end(), [state](const auto& s) { return s && s->state == state; }));
}

bool CAlarmJournal::WriteHeader() { return PwriteWhole(file_->Fd(), Header(dataFolder_), 0); }

// One write of the whole record: a crash leaves it as it was before or after, never between.
// Records that could not be written before are written first, once the file takes writes again.
void CAlarmJournal::Write(Id id) {
  if (!file_ || id >= slots_.size() || !slots_[id]) return;
  unwritten_.insert(id);
  if (!headerWritten_) headerWritten_ = WriteHeader();
  if (!headerWritten_) {
    NoteWrite(false);
    return;
  }
  for (auto it = unwritten_.begin(); it != unwritten_.end();) {
    if (!PwriteWhole(file_->Fd(), Encode(*slots_[*it]), RecordOffset(*it))) {
      NoteWrite(false);
      return;
    }
    it = unwritten_.erase(it);
  }
  NoteWrite(true);
}

std::int64_t CAlarmJournal::RecordOffset(Id id) { return static_cast<std::int64_t>(kHeaderSize + id * kRecordSize); }

void CAlarmJournal::NoteWrite(bool ok) {
  if (!ok && !writeFailed_) {
    AppendFileErrorLine(FileErrorStamp() + file_->Path() +
                        ": the journal cannot be written; alarms on their way are kept in memory until it can\r\n");
  }
  writeFailed_ = !ok;
}

}  // namespace korv
