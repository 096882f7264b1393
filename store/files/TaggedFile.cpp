// The tagged-record container: reading works on one whole-file copy in memory (the settings
// file has over a hundred items); so does the writer (TaggedFileWrite.cpp).

#include "store/files/TaggedFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/WholeFile.h"

namespace korv {
namespace {

constexpr unsigned kReadMode = FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary;
constexpr unsigned kCreateMode = FileMode::modeCreate | FileMode::modeReadWrite |
                                 FileMode::shareDenyNone | FileMode::typeBinary;

constexpr char kHeaderText[] = "TOBRIN FOR WINDOWS V1.0";
constexpr std::size_t kHeaderTextLength = sizeof kHeaderText - 1;  // stored without its zero
constexpr std::uint16_t kHeaderRecordLength = 8 + kHeaderTextLength;
constexpr std::size_t kRecordHeaderSize = 4;
constexpr std::size_t kLengthFieldOffset = 8;

// The whole file from its start; empty when not all bytes could be read.
std::vector<std::uint8_t> ReadAll(const CSafeStdioFile& file) { return ReadWholeFile(file).AllOrNothing(); }

std::uint32_t SumFromHeader(ConstBytes bytes) {
  if (bytes.size() <= kRecordHeaderSize) return 0;
  std::uint32_t sum = 0;
  for (std::size_t i = kRecordHeaderSize; i < bytes.size(); ++i) sum += bytes[i];
  return sum;
}

// The checks of a whole file held in memory, in the order the suite runs them.
int ValidateBytes(ConstBytes bytes) {
  if (bytes.size() < 4 || ReadU32(bytes, 0) != SumFromHeader(bytes)) return 2;
  if (bytes.size() <= 4 || bytes[4] != kTaggedHeaderTag) return 3;
  if (ReadU32(bytes, kLengthFieldOffset) != bytes.size()) return 1;
  return 0;
}

// Gives one record to the first unfilled item with its tags that has room for it.
// Answers true when an item took it.
bool FillFirstFitting(TaggedItem* items, ConstBytes record, std::uint16_t declaredLength) {
  std::int64_t payloadLength = declaredLength - static_cast<std::int64_t>(kRecordHeaderSize);
  ConstBytes payload = record.subspan(kRecordHeaderSize);
  for (TaggedItem* item = items; item; item = item->next) {
    if (item->bytesRead != 0 || item->tag1 != record[0] || item->tag2 != record[1]) continue;
    if (TaggedCapacity(*item) < payloadLength) continue;
    if (!payload.empty() && item->data) std::memcpy(item->data, payload.data(), payload.size());
    item->bytesRead = static_cast<std::int32_t>(payload.size());
    return item->bytesRead != 0;
  }
  return false;
}

// Walks the records of a validated file until every item is filled or the chain ends.
void ScanRecords(ConstBytes bytes, TaggedItem* items, int unfilled) {
  std::size_t offset = kRecordHeaderSize;
  while (unfilled > 0 && FitsIn(bytes, offset, kRecordHeaderSize)) {
    std::uint16_t length = ReadU16(bytes, offset + 2);
    if (length <= kRecordHeaderSize) break;
    // A last record that claims more than the file holds gives what there is.
    std::size_t available = std::min<std::size_t>(length, bytes.size() - offset);
    if (FillFirstFitting(items, bytes.subspan(offset, available), length)) --unfilled;
    offset += length;
  }
}

// Every item unfilled before anything can fail, so that a caller's fall-backs also apply to a
// file that is missing or damaged; answers how many there are.
int ClearItems(TaggedItem* items) {
  int count = 0;
  for (TaggedItem* item = items; item; item = item->next) {
    item->bytesRead = 0;
    ++count;
  }
  return count;
}

// The file at path whole, in one read; false when it cannot be opened, holds 4 bytes or fewer,
// or could not be read whole. The disk file is closed again at once: the rest works on memory.
bool ReadWholeTaggedFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  CSafeStdioFile file;
  if (!file.Open(path, kReadMode)) return false;
  std::int64_t length = file.SeekToEnd();
  file.SeekToBegin();
  if (length <= 4) return false;
  bytes.resize(static_cast<std::size_t>(length));
  return file.Read(bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace

std::uint32_t TaggedFileSum(CSafeStdioFile& file, std::int64_t& length) {
  length = file.GetLength();
  return SumFromHeader(ReadAll(file));
}

int CTaggedFile::Validate(CSafeStdioFile& file) { return ValidateBytes(ReadAll(file)); }

bool CTaggedFile::FixHeader(CSafeStdioFile& file) {
  std::int64_t position = file.GetPosition();
  std::vector<std::uint8_t> bytes = ReadAll(file);
  bool written = true;
  if (FixTaggedHeader(bytes)) {
    file.Seek(kLengthFieldOffset, SEEK_SET);
    written = file.Write(bytes.data() + kLengthFieldOffset, 4);
  }
  file.SeekToBegin();
  written = file.Write(bytes.data(), std::min<std::size_t>(bytes.size(), 4)) && written;
  file.Seek(position, SEEK_SET);
  return written;
}

bool FixTaggedHeader(std::vector<std::uint8_t>& bytes) {
  const bool withLength = bytes.size() >= kLengthFieldOffset + 4 && bytes[4] == kTaggedHeaderTag;
  if (withLength) WriteU32(bytes, kLengthFieldOffset, static_cast<std::uint32_t>(bytes.size()));
  WriteU32(bytes, 0, SumFromHeader(bytes));
  return withLength;
}

std::vector<std::uint8_t> EmptyTaggedFile() {
  std::vector<std::uint8_t> bytes(kTaggedHeaderSize, 0);
  bytes[4] = kTaggedHeaderTag;
  WriteU16(bytes, 6, kHeaderRecordLength);
  std::memcpy(bytes.data() + 12, kHeaderText, kHeaderTextLength);
  FixTaggedHeader(bytes);
  return bytes;
}

bool CTaggedFile::FindRecord(CSafeStdioFile& file, std::uint8_t tag1, std::uint8_t tag2,
                             std::int32_t& payloadLength) {
  for (;;) {
    std::int64_t start = file.GetPosition();
    std::array<std::uint8_t, kRecordHeaderSize> header{};
    if (start < 0 || file.Read(header.data(), header.size()) != header.size()) return false;
    std::uint16_t length = ReadU16(header, 2);
    if (length <= kRecordHeaderSize) return false;
    if (header[0] == tag1 && header[1] == tag2) {
      payloadLength = length - static_cast<std::int32_t>(kRecordHeaderSize);
      return file.Seek(start, SEEK_SET) == start;
    }
    if (file.Seek(start + length, SEEK_SET) <= 0) return false;
  }
}

bool CTaggedFile::CreateFile(CSafeStdioFile& file, const std::string& path) {
  if (!file.Open(path, kCreateMode)) return false;
  const std::vector<std::uint8_t> bytes = EmptyTaggedFile();
  file.Write(bytes.data(), bytes.size());
  return true;
}

int CTaggedFile::ReadRecord(const std::string& path, std::uint8_t tag1, std::uint8_t tag2,
                            void* buffer, std::int32_t elementSize, std::int32_t count,
                            bool validate) {
  CSafeStdioFile file;
  if (!file.Open(path, kReadMode)) return 0;
  if (validate && Validate(file) != 0) return 0;
  std::int64_t capacity = TaggedCapacity({0, 0, nullptr, elementSize, count});
  file.Seek(kRecordHeaderSize, SEEK_SET);
  std::int32_t payloadLength = 0;
  while (FindRecord(file, tag1, tag2, payloadLength)) {
    std::int64_t start = file.GetPosition();
    if (payloadLength <= capacity && buffer) {
      file.Seek(start + static_cast<std::int64_t>(kRecordHeaderSize), SEEK_SET);
      return static_cast<int>(file.Read(buffer, static_cast<std::size_t>(payloadLength)));
    }
    file.Seek(start + payloadLength + static_cast<std::int64_t>(kRecordHeaderSize), SEEK_SET);
  }
  return 0;
}

int ReadTaggedRecords(const std::string& path, TaggedItem* items) {
  std::vector<std::uint8_t> bytes;
  const int unfilled = ClearItems(items);
  if (!ReadWholeTaggedFile(path, bytes) || ValidateBytes(bytes) != 0) return -1;
  ScanRecords(bytes, items, unfilled);
  return 0;
}

TaggedFileRead ReadReadableTaggedRecords(const std::string& path, TaggedItem* items) {
  std::vector<std::uint8_t> bytes;
  int unfilled = ClearItems(items);
  if (!ReadWholeTaggedFile(path, bytes)) return TaggedFileRead::kUnread;
  if (IsWholeTaggedFile(bytes)) {
    ScanRecords(bytes, items, unfilled);
    return TaggedFileRead::kValid;
  }
  for (std::size_t start : ReadableRecordStarts(bytes)) {
    if (unfilled == 0) break;
    const std::uint16_t length = ReadU16(bytes, start + 2);
    if (FillFirstFitting(items, ConstBytes(bytes).subspan(start, length), length)) --unfilled;
  }
  return TaggedFileRead::kDamaged;
}

bool IsValidTaggedFile(ConstBytes bytes) { return ValidateBytes(bytes) == 0; }

bool IsWholeTaggedFile(ConstBytes bytes) { return IsValidTaggedFile(bytes) && RecordChainReachesTheEnd(bytes); }

}  // namespace korv
