#include "app/core/OccurrenceFile.h"

#include <algorithm>

#include "store/files/FileWindow.h"
#include "store/files/FolderJoin.h"
#include "store/files/FolderUtils.h"
#include "store/files/RecordQueueFile.h"
#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

constexpr unsigned kSharedReadWrite = FileMode::modeReadWrite | FileMode::shareDenyNone | FileMode::typeBinary;
constexpr unsigned kExclusiveReadWrite = FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary;

// Two zero-terminated texts of a fixed field equal up to their terminators; compared in place,
// as a scan compares every record of the file.
bool SameText(ConstBytes a, ConstBytes b, std::size_t off, std::size_t size) {
  for (std::size_t i = off; i < off + size; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

}  // namespace

bool SameOccurrence(ConstBytes a, ConstBytes b) {
  namespace F = OccurrenceField;
  if (a.size() < kOccurrenceBodySize || b.size() < kOccurrenceBodySize) return false;
  return SameText(a, b, F::idPart1, F::idPartSize) && SameText(a, b, F::idPart2, F::idPartSize) &&
         std::equal(a.begin() + F::type, a.begin() + F::stamp + F::stampSize, b.begin() + F::type);
}

std::int64_t ScanOccurrences(ConstBytes file, const std::function<bool(const OccurrenceSlot&)>& visit) {
  CFileWindow window(file);
  return ScanOccurrences(window, visit);
}

std::int64_t ScanOccurrences(CFileWindow& file, const std::function<bool(const OccurrenceSlot&)>& visit) {
  const std::int64_t size = file.Size();
  std::int64_t pos = 0;
  while (pos + static_cast<std::int64_t>(kOccurrenceHeaderSize) <= size) {
    const ConstBytes header = file.At(pos, kOccurrenceHeaderSize);
    if (header.empty()) return pos;
    OccurrenceSlot slot;
    slot.offset = pos;
    slot.length = ReadU32(header, OccurrenceHeaderField::recordLength);
    slot.state = ReadU8(header, OccurrenceHeaderField::state);
    // A length that does not even cover the header would never move the scan on.
    if (slot.length < kOccurrenceHeaderSize) return size;
    if (pos + static_cast<std::int64_t>(slot.length) > size) return pos;  // a part record
    if (slot.length == kOccurrenceRecordSize) {
      slot.hasBody = true;
      slot.body = file.At(pos + static_cast<std::int64_t>(kOccurrenceHeaderSize), kOccurrenceBodySize);
      if (slot.body.empty()) return pos;
      if (!visit(slot)) return -1;
    }
    pos += slot.length;
  }
  return pos;
}

COccurrenceFile::COccurrenceFile(const std::string& dataFolder)
    : folder_(JoinFolder(dataFolder, kOccurrenceFolderName)) {
  std::string folder = folder_;
  MakeFolderPath(folder);
  SetPath(kOccurrenceFileName, folder_);
}

// The folder may have been missing at the start, or removed since: it is made for every write
// that finds it missing.
bool COccurrenceFile::OpenForWrite(CSafeStdioFile& file, FileWait wait) {
  // The folder and the file are there nearly always: one attempt at the open finds them. Any
  // other case (no file yet, no folder, a peer's hold) takes the way below, as if it came first.
  if (!file.OpenAtOnce(GetPath(), kSharedReadWrite)) {
    std::string folder = folder_;
    if (!FileExists(folder)) MakeFolderPath(folder);
    const bool exists = FileExists(GetPath());
    const unsigned flags =
        exists ? kSharedReadWrite : kExclusiveReadWrite | FileMode::modeCreate | FileMode::modeNoTruncate;
    if (!OpenWithWait(file, GetPath(), flags, wait)) return false;
  }
  // The scan and the write under one exclusive lock: two writers never take the same place.
  return file.LockExclusive(LockWaitOf(wait));
}

bool COccurrenceFile::WriteRecord(ConstBytes body, std::uint8_t state, FileWait wait, OccurrenceWrite how,
                                  WrittenFile* written) {
  if (body.size() < kOccurrenceBodySize) return false;
  CSafeStdioFile file;
  if (!OpenForWrite(file, wait)) return false;
  CFileWindow window(file, file.GetLength());
  std::int64_t match = -1;
  std::int64_t free = -1;
  std::int64_t present = -1;
  const std::int64_t wholeEnd = ScanOccurrences(window, [&](const OccurrenceSlot& slot) {
    if (how == OccurrenceWrite::kUnlessPresent && SameOccurrence(slot.body, body)) {
      present = slot.offset;
    } else if (slot.state == kOccurrenceDone) {
      free = slot.offset;
    } else if (SameOccurrence(slot.body, body)) {
      match = slot.offset;
    }
    return match < 0 && present < 0;
  });
  if (window.Failed()) return false;
  if (present >= 0) {
    if (written) {
      *written = file.HandOverWritten();
      written->Ranges().Add(present, present + static_cast<std::int64_t>(kOccurrenceRecordSize));
    }
    return true;
  }
  std::int64_t size = window.Size();
  // Only a tail shorter than one record can be a write cut short; a longer one is damage that
  // is left for the suite's repair, not cut away.
  if (match < 0 && wholeEnd >= 0 && wholeEnd < size && size - wholeEnd < static_cast<std::int64_t>(kOccurrenceRecordSize)) {
    LogTornTail(file.GetFilePath(), wholeEnd, size - wholeEnd);
    if (file.SetLength(wholeEnd)) size = wholeEnd;
  }
  std::int64_t at = match >= 0 ? match : free >= 0 ? free : std::min(wholeEnd, size);
  std::array<std::uint8_t, kOccurrenceRecordSize> record{};
  OccurrenceHeader header = MakeOccurrenceHeader(state);
  std::copy(header.begin(), header.end(), record.begin());
  std::copy_n(body.begin(), kOccurrenceBodySize, record.begin() + kOccurrenceHeaderSize);
  // The file's length is the scan's while the exclusive lock is held.
  const bool done = file.WriteWholeAt(at, record.data(), record.size(), size);
  if (done && written) *written = file.HandOverWritten();
  file.Close();
  Rearm();
  return done;
}

// It runs from the timer second: a file that another program holds costs one quick try, and the
// change stays to be reported again, so the read is tried again at the next second.
std::vector<OccurrenceBody> COccurrenceFile::ReadAcknowledged() {
  std::vector<OccurrenceBody> taken;
  CSafeStdioFile file;
  if (!FileExists(GetPath())) return taken;
  if (!file.TryOpen(GetPath(), FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary)) {
    Force();
    return taken;
  }
  CFileWindow window(file, file.GetLength());
  ScanOccurrences(window, [&](const OccurrenceSlot& slot) {
    if (slot.state == kOccurrenceRemoteAcked && slot.hasBody) {
      OccurrenceBody body{};
      std::copy(slot.body.begin(), slot.body.end(), body.begin());
      taken.push_back(body);
    }
    return true;
  });
  return taken;
}

}  // namespace korv
