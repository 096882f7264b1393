#include "app/core/OccurrenceFile.h"

#include <algorithm>

#include "store/files/FixedText.h"
#include "store/files/FolderJoin.h"
#include "store/files/FolderUtils.h"
#include "store/files/RecordQueueFile.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/WholeFile.h"

namespace korv {
namespace {

constexpr unsigned kSharedReadWrite = FileMode::modeReadWrite | FileMode::shareDenyNone | FileMode::typeBinary;
constexpr unsigned kExclusiveReadWrite = FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary;

bool WriteAt(CSafeStdioFile& file, std::int64_t offset, ConstBytes bytes) {
  return file.Seek(offset, SEEK_SET) == offset && file.Write(bytes.data(), bytes.size());
}

std::string TextAt(ConstBytes body, std::size_t off, std::size_t size) { return ReadFixedText(body, off, size); }

}  // namespace

bool SameOccurrence(ConstBytes a, ConstBytes b) {
  namespace F = OccurrenceField;
  if (a.size() < kOccurrenceBodySize || b.size() < kOccurrenceBodySize) return false;
  return TextAt(a, F::idPart1, F::idPartSize) == TextAt(b, F::idPart1, F::idPartSize) &&
         TextAt(a, F::idPart2, F::idPartSize) == TextAt(b, F::idPart2, F::idPartSize) &&
         std::equal(a.begin() + F::type, a.begin() + F::stamp + F::stampSize, b.begin() + F::type);
}

std::int64_t ScanOccurrences(ConstBytes file, const std::function<bool(const OccurrenceSlot&)>& visit) {
  const auto size = static_cast<std::int64_t>(file.size());
  std::int64_t pos = 0;
  while (pos + static_cast<std::int64_t>(kOccurrenceHeaderSize) <= size) {
    ConstBytes header = file.subspan(static_cast<std::size_t>(pos), kOccurrenceHeaderSize);
    OccurrenceSlot slot;
    slot.offset = pos;
    slot.length = ReadU32(header, OccurrenceHeaderField::recordLength);
    slot.state = ReadU8(header, OccurrenceHeaderField::state);
    // A length that does not even cover the header would never move the scan on.
    if (slot.length < kOccurrenceHeaderSize) return size;
    if (pos + static_cast<std::int64_t>(slot.length) > size) return pos;  // a part record
    if (slot.length == kOccurrenceRecordSize) {
      slot.hasBody = true;
      slot.body = file.subspan(static_cast<std::size_t>(pos) + kOccurrenceHeaderSize, kOccurrenceBodySize);
      if (!visit(slot)) return -1;
    }
    pos += slot.length;
  }
  return pos;
}

COccurrenceFile::COccurrenceFile(const std::string& dataFolder) {
  std::string folder = JoinFolder(dataFolder, kOccurrenceFolderName);
  MakeFolderPath(folder);
  SetPath(kOccurrenceFileName, folder);
}

bool COccurrenceFile::WriteRecord(ConstBytes body, std::uint8_t state) {
  if (body.size() < kOccurrenceBodySize) return false;
  CSafeStdioFile file;
  bool exists = FileExists(GetPath());
  if (!file.Open(GetPath(), exists ? kSharedReadWrite : kExclusiveReadWrite | FileMode::modeCreate | FileMode::modeNoTruncate)) return false;
  // The scan and the write under one exclusive lock: two writers never take the same place.
  if (!file.LockExclusive()) return false;
  std::vector<std::uint8_t> image = ReadWholeFile(file).bytes;
  std::int64_t match = -1;
  std::int64_t free = -1;
  const std::int64_t wholeEnd = ScanOccurrences(image, [&](const OccurrenceSlot& slot) {
    if (slot.state == kOccurrenceDone) {
      free = slot.offset;
    } else if (SameOccurrence(slot.body, body)) {
      match = slot.offset;
    }
    return match < 0;
  });
  const auto size = static_cast<std::int64_t>(image.size());
  // Only a tail shorter than one record can be a write cut short; a longer one is damage that
  // is left for the suite's repair, not cut away.
  if (match < 0 && wholeEnd >= 0 && wholeEnd < size && size - wholeEnd < static_cast<std::int64_t>(kOccurrenceRecordSize)) {
    LogTornTail(file.GetFilePath(), wholeEnd, ConstBytes(image).subspan(static_cast<std::size_t>(wholeEnd)));
    file.SetLength(wholeEnd);
  }
  std::int64_t at = match >= 0 ? match : free >= 0 ? free : std::min(wholeEnd, size);
  std::array<std::uint8_t, kOccurrenceRecordSize> record{};
  OccurrenceHeader header = MakeOccurrenceHeader(state);
  std::copy(header.begin(), header.end(), record.begin());
  std::copy_n(body.begin(), kOccurrenceBodySize, record.begin() + kOccurrenceHeaderSize);
  bool written = file.WriteWholeAt(at, record.data(), record.size());
  file.Close();
  Rearm();
  return written;
}

std::vector<OccurrenceBody> COccurrenceFile::TakeAcknowledged() {
  std::vector<OccurrenceBody> taken;
  CSafeStdioFile file;
  if (!FileExists(GetPath()) || !file.Open(GetPath(), kExclusiveReadWrite)) return taken;
  std::vector<std::uint8_t> image = ReadWholeFile(file).bytes;
  OccurrenceHeader done = MakeOccurrenceHeader(kOccurrenceDone);
  ScanOccurrences(image, [&](const OccurrenceSlot& slot) {
    if (slot.state == kOccurrenceRemoteAcked && slot.hasBody) {
      OccurrenceBody body{};
      std::copy(slot.body.begin(), slot.body.end(), body.begin());
      taken.push_back(body);
      WriteAt(file, slot.offset, done);
    }
    return true;
  });
  file.Close();
  Rearm();
  return taken;
}

}  // namespace korv
