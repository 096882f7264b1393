#include "store/files/RecordQueueFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <new>

#include "store/files/FileWindow.h"
#include "store/files/FolderJoin.h"
#include "store/files/WholeFile.h"
#include "store/text/LogText.h"

namespace korv {
namespace {

constexpr unsigned kSharedReadWrite = FileMode::modeReadWrite | FileMode::shareDenyNone | FileMode::typeBinary;

using QueueHeader = std::array<std::uint8_t, kQueueHeaderSize>;

std::uint8_t StateOf(ConstBytes header) { return ReadU8(header, 0); }
std::uint32_t LengthOf(ConstBytes header) { return ReadU32(header, 2); }

// Where the record after this header starts; 64-bit, so no length can wrap it back into the file.
std::int64_t NextPosition(std::int64_t position, ConstBytes header) {
  return position + static_cast<std::int64_t>(kQueueHeaderSize) + static_cast<std::int64_t>(LengthOf(header));
}

QueueHeader MakeHeader(std::uint8_t state, std::uint8_t second, std::uint64_t length) {
  QueueHeader h{state, second};
  WriteU32(h, 2, static_cast<std::uint32_t>(length));
  return h;
}

// A header of zeros is an active record of no body. Zeros are what a file preallocated, or grown
// by a crash, holds: gigabytes of such records, six bytes each, none of them a record of the
// length looked for. A scan passes a run of them at the speed of a test for zeros (a hole without
// reading it), to the first header that the run does not cover whole; -1 when a read failed.
bool IsZeroHeader(ConstBytes header) {
  return std::all_of(header.begin(), header.end(), [](std::uint8_t b) { return b == 0; });
}

std::int64_t PastZeroHeaders(CFileWindow& window, std::int64_t position) {
  const std::int64_t zerosEnd = window.ZerosEnd(position);
  if (zerosEnd < 0) return -1;
  const auto header = static_cast<std::int64_t>(kQueueHeaderSize);
  return position + (zerosEnd - position) / header * header;
}

// The position of the header after the one at position; -1 when a read failed.
std::int64_t NextHeader(CFileWindow& window, std::int64_t position, ConstBytes header) {
  return IsZeroHeader(header) ? PastZeroHeaders(window, position) : NextPosition(position, header);
}

bool WriteAt(CSafeStdioFile& file, std::int64_t position, ConstBytes bytes) {
  return file.Seek(position, SEEK_SET) == position && file.Write(bytes.data(), bytes.size());
}

}  // namespace

bool OpenWithWait(CSafeStdioFile& file, const std::string& path, unsigned flags, FileWait wait) {
  return wait == FileWait::kQuickTry ? file.TryOpen(path, flags) : file.Open(path, flags);
}

std::chrono::milliseconds LockWaitOf(FileWait wait) {
  return std::chrono::milliseconds(wait == FileWait::kQuickTry ? 4 : 5000);
}

void LogTornTail(const std::string& path, std::int64_t position, std::int64_t length) {
  AppendFileErrorLine(FileErrorStamp() + LogText(path) + ": " + std::to_string(length) + " bytes of a part record at " +
                      std::to_string(position) + " cut off\r\n");
}

CRecordQueueFile::CRecordQueueFile(const char* name, const char* folder, const char* subFolder) {
  if (!name) return;
  if (subFolder) {
    path_ = JoinFolder(JoinFolder(folder ? folder : "", subFolder), name);
  } else {
    SetPath(name, folder);
  }
}

CRecordQueueFile::~CRecordQueueFile() {
  DropMemoryCopy();
  CloseFile();
}

void CRecordQueueFile::SetPath(const char* name, const char* folder) {
  path_ = name ? JoinFolder(folder ? folder : "", name) : std::string();
  open_ = false;
}

int CRecordQueueFile::IsSameRecord(Bytes, ConstBytes) { return 0; }

int CRecordQueueFile::IsSameRecordPlain(ConstBytes first, ConstBytes second) {
  return first.size() == second.size() && std::equal(first.begin(), first.end(), second.begin()) ? 1 : 0;
}

bool CRecordQueueFile::OpenExisting(FileWait wait) {
  CloseFile();
  open_ = OpenWithWait(file_, path_, kSharedReadWrite, wait);
  return open_;
}

// The quick form is for a step that runs again every second: one try, so a file that a peer
// holds costs milliseconds, not the retries of half a minute.
bool CRecordQueueFile::OpenOrCreate(FileWait wait) {
  CloseFile();
  const unsigned flags = kSharedReadWrite | FileMode::modeCreate | FileMode::modeNoTruncate;
  open_ = OpenWithWait(file_, path_, flags, wait);
  return open_;
}

void CRecordQueueFile::CloseFile() {
  file_.Close();
  open_ = false;
}

void CRecordQueueFile::DropMemoryCopy() {
  memory_.clear();
  memory_.shrink_to_fit();
  haveMemoryCopy_ = false;
}

int CRecordQueueFile::Append(Bytes record, bool atEnd, FileWait wait, WrittenFile* written) {
  if (record.size() > UINT32_MAX || !OpenOrCreate(wait)) return 0;
  // Peers append at the same time: the place found by the scan must still be free when the
  // record goes in, so both happen under the exclusive lock. Readers keep their shared access.
  if (!file_.LockExclusive(LockWaitOf(wait))) {
    CloseFile();
    return 0;
  }
  std::int64_t position = FindWritePosition(record, atEnd);
  std::vector<std::uint8_t> whole(kQueueHeaderSize + record.size());
  QueueHeader header = MakeHeader(kQueueStateActive, 0, record.size());
  std::copy(header.begin(), header.end(), whole.begin());
  std::copy(record.begin(), record.end(), whole.begin() + kQueueHeaderSize);
  const bool done = position >= 0 && file_.WriteWholeAt(position, whole.data(), whole.size());
  if (done && written) *written = file_.HandOverWritten();
  CloseFile();
  return done ? 1 : 0;
}

// The scan of Append, over the file read in pieces under the lock: an equal record, else the
// last deleted slot of this length, else the end of the last whole record. A part record behind
// it (a write cut short before records were written whole) is cut off and logged, so the new
// record starts where a reader expects one.
std::int64_t CRecordQueueFile::FindWritePosition(Bytes record, bool atEnd) {
  CFileWindow window(file_, file_.GetLength());
  const std::int64_t size = window.Size();
  std::int64_t freeSlot = -1;
  std::int64_t position = 0;
  for (std::int64_t next = 0; position + static_cast<std::int64_t>(kQueueHeaderSize) <= size; position = next) {
    const ConstBytes header = window.At(position, kQueueHeaderSize);
    if (header.empty()) return -1;
    if (atEnd || LengthOf(header) != record.size()) {
      next = NextHeader(window, position, header);
      if (next < 0) return -1;
      if (next > size) break;
      continue;
    }
    next = NextPosition(position, header);
    if (next > size) break;
    if (StateOf(header) == kQueueStateDeleted) {
      freeSlot = position;
      continue;
    }
    const ConstBytes stored = window.At(position + static_cast<std::int64_t>(kQueueHeaderSize), record.size());
    if (stored.empty() && !record.empty()) return -1;
    if (IsSameRecord(record, stored) == 1) return position;
  }
  // Only a tail shorter than one record can be a write cut short; a longer one is damage that
  // is left for the suite's repair, not cut away.
  if (position < size && size - position < static_cast<std::int64_t>(kQueueHeaderSize + record.size())) {
    LogTornTail(path_, position, size - position);
    file_.SetLength(position);
  }
  return freeSlot >= 0 ? freeSlot : position;
}

int CRecordQueueFile::Holds(ConstBytes record, FileWait wait, WrittenFile* found) {
  constexpr unsigned kRead = FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary;
  CSafeStdioFile file;
  if (!OpenWithWait(file, path_, kRead, wait)) {
    return file.LastCause() == kCauseFileNotFound ? 0 : -1;
  }
  CFileWindow window(file, file.GetLength());
  const std::int64_t size = window.Size();
  for (std::int64_t position = 0; position + static_cast<std::int64_t>(kQueueHeaderSize) <= size;) {
    const ConstBytes header = window.At(position, kQueueHeaderSize);
    if (header.empty()) return -1;
    const bool sameLength = LengthOf(header) == record.size();
    const std::int64_t next = NextHeader(window, position, header);  // the header is not read after this
    if (next < 0) return -1;
    if (next > size) break;
    if (sameLength) {
      const ConstBytes stored = window.At(position + static_cast<std::int64_t>(kQueueHeaderSize), record.size());
      if (stored.empty() && !record.empty()) return -1;
      if (std::equal(stored.begin(), stored.end(), record.begin())) {
        if (found) {
          *found = file.HandOverWritten();
          found->Ranges().Add(position, next);
        }
        return 1;
      }
    }
    position = next;
  }
  return 0;
}

std::int64_t CRecordQueueFile::ReadFirst(Bytes record) {
  if (useMemoryCopy_) DropMemoryCopy();
  paused_ = false;
  slice_.Stop();
  pieces_.Forget();
  if (!OpenExisting()) return -1;
  if (useMemoryCopy_) LoadMemoryCopy();
  walkPosition_ = 0;
  return ReadNext(record);
}

std::int64_t CRecordQueueFile::ResumeWalk(Bytes record, std::chrono::milliseconds length) {
  DropMemoryCopy();
  pieces_.Forget();
  if (!paused_) walkPosition_ = 0;
  if (!ReopenPausedWalk()) return EndWalk();
  paused_ = false;
  slice_.Start(walkClock_, length, walkPosition_);
  return ReadNext(record);
}

// The place of a paused walk holds in the same file while it is still that long: records are
// only ever added, replaced at their length or marked deleted, never moved.
bool CRecordQueueFile::ReopenPausedWalk() {
  walkFoundHeld_ = false;
  if (!OpenExisting(FileWait::kQuickTry)) {
    // Its writer's hold ends soon: the walk goes on next second. Any other failure is final for
    // this change of the file, and logged as the file layer logs one.
    const int cause = file_.LastCause();
    walkFoundHeld_ = cause == kCauseSharingViolation || cause == kCauseLockViolation;
    if (!walkFoundHeld_ && cause != kCauseFileNotFound) file_.LogLastFailure(path_);
    return false;
  }
  struct stat st;
  if (fstat(file_.Fd(), &st) != 0) return false;
  const bool sameFile = walkDevice_ == st.st_dev && walkInode_ == st.st_ino && st.st_size >= walkPosition_;
  if (!sameFile) walkPosition_ = 0;
  walkDevice_ = st.st_dev;
  walkInode_ = st.st_ino;
  pieces_.KnowLength(st.st_size);
  return true;
}

// The whole file in memory; when that fails the walk reads the file itself.
bool CRecordQueueFile::LoadMemoryCopy() {
  try {
    memory_ = ReadWholeFile(file_).AllOrNothing();
  } catch (const std::bad_alloc&) {
    memory_.clear();
  }
  if (memory_.empty()) {
    DropMemoryCopy();
    return false;
  }
  haveMemoryCopy_ = true;
  return true;
}

std::int64_t CRecordQueueFile::ReadNext(Bytes record) {
  if (!open_) return -1;
  return haveMemoryCopy_ ? NextFromMemory(record) : NextFromFile(record);
}

std::int64_t CRecordQueueFile::NextFromMemory(Bytes record) {
  const auto size = static_cast<std::int64_t>(memory_.size());
  while (walkPosition_ + static_cast<std::int64_t>(kQueueHeaderSize) <= size) {
    std::int64_t position = walkPosition_;
    ConstBytes header = ConstBytes(memory_).subspan(position, kQueueHeaderSize);
    std::int64_t next = NextPosition(position, header);
    if (next > size) {
      RepairTruncatedTail(position, header);
      return EndWalk();
    }
    walkPosition_ = next;
    if (StateOf(header) == kQueueStateActive && LengthOf(header) == record.size()) {
      std::copy_n(memory_.begin() + position + kQueueHeaderSize, record.size(), record.begin());
      return position;
    }
  }
  return EndWalk();
}

std::int64_t CRecordQueueFile::NextFromFile(Bytes record) {
  for (;;) {
    if (slice_.Over(walkPosition_)) return PauseWalk();
    const ConstBytes header = pieces_.At(file_, walkPosition_, kQueueHeaderSize);
    if (header.size() < kQueueHeaderSize) return EndWalk();
    const std::int64_t position = walkPosition_;
    const bool wanted = StateOf(header) == kQueueStateActive && LengthOf(header) == record.size();
    walkPosition_ = NextPosition(position, header);
    if (!wanted) continue;
    const ConstBytes body = pieces_.At(file_, position + static_cast<std::int64_t>(kQueueHeaderSize), record.size());
    if (body.size() < record.size()) continue;
    std::copy(body.begin(), body.end(), record.begin());
    slice_.Handed();
    return position;
  }
}

// A last header that declares more bytes than the file holds: the rest of the file becomes one
// deleted record. A peer may be appending at this moment, so nothing is written unless the file
// still has the size and the header that the walk saw.
void CRecordQueueFile::RepairTruncatedTail(std::int64_t position, ConstBytes header) {
  const auto size = static_cast<std::int64_t>(memory_.size());
  QueueHeader seen;
  std::copy(header.begin(), header.end(), seen.begin());
  DropMemoryCopy();
  QueueHeader onDisk;
  if (!file_.ReadWholeAt(position, onDisk.data(), onDisk.size()) || onDisk != seen) return;
  if (file_.GetLength() != size) return;  // checked last, right before the write
  WriteAt(file_, position, MakeHeader(kQueueStateDeleted, seen[1], size - position - kQueueHeaderSize));
}

std::int64_t CRecordQueueFile::EndWalk() {
  DropMemoryCopy();
  pieces_.Release();
  slice_.Stop();
  paused_ = false;
  CloseFile();
  return -1;
}

// The walk keeps its place; the file is closed, so peers append and delete meanwhile.
std::int64_t CRecordQueueFile::PauseWalk() {
  pieces_.Forget();
  slice_.Stop();
  paused_ = true;
  CloseFile();
  return kWalkPaused;
}

// The record is read and its state byte written by position: a walk in progress reads by
// position too and goes on where it was.
int CRecordQueueFile::MarkDeleted(ConstBytes record, std::int64_t position) {
  const bool duringWalk = open_;
  if (!duringWalk && !OpenExisting()) return 0;
  int marked = 0;
  std::vector<std::uint8_t> stored(kQueueHeaderSize + record.size());
  if (position >= 0 && file_.ReadWholeAt(position, stored.data(), stored.size()) &&
      LengthOf(stored) == record.size() && StateOf(stored) == kQueueStateActive &&
      std::equal(record.begin(), record.end(), stored.begin() + kQueueHeaderSize)) {
    const std::uint8_t deleted = kQueueStateDeleted;
    marked = WriteAt(file_, position, ConstBytes(&deleted, 1)) ? 1 : 0;
  }
  if (!duringWalk) CloseFile();
  return marked;
}

}  // namespace korv
