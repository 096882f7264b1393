// The tagged-record writer. The records are put into the file's bytes in memory, as the suite's
// writer puts them on disk one after the other; the disk file then takes only the bytes that
// changed, in place (TaggedFileUpdate.h).

#include <cstring>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/files/TaggedFile.h"
#include "store/files/TaggedFileUpdate.h"

namespace korv {
namespace {

constexpr std::size_t kRecordHeaderSize = 4;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Sizes the writer refuses: an empty payload would end every later scan, and one over the limit
// would wrap the 16-bit length and make the rest of the file unreadable.
bool AllSizesStorable(const TaggedItem* items) {
  for (const TaggedItem* item = items; item; item = item->next) {
    const std::int64_t size = TaggedCapacity(*item);
    if (size < 1 || size > kTaggedMaxPayload || !item->data) return false;
  }
  return true;
}

// From `from` on, the next record with these tags, as CTaggedFile::FindRecord walks a file: none
// at the end, at a record whose header the file cuts off or whose length is 4 or less.
std::size_t FindIn(ConstBytes bytes, std::size_t from, std::uint8_t tag1, std::uint8_t tag2) {
  for (std::size_t at = from; FitsIn(bytes, at, kRecordHeaderSize);) {
    const std::uint16_t length = ReadU16(bytes, at + 2);
    if (length <= kRecordHeaderSize) break;
    if (bytes[at] == tag1 && bytes[at + 1] == tag2) return at;
    at += length;
  }
  return kNone;
}

// Update mode: the record of these tags and this payload size when there is one, every
// differently sized record with the tags marked deleted on the way; else the end. A damaged chain
// ends the search before the end: the new record never overwrites what lies behind the damage.
std::size_t PlaceForUpdate(std::vector<std::uint8_t>& bytes, const TaggedItem& item, std::int64_t size) {
  for (std::size_t at = FindIn(bytes, kRecordHeaderSize, item.tag1, item.tag2); at != kNone;
       at = FindIn(bytes, at + ReadU16(bytes, at + 2), item.tag1, item.tag2)) {
    if (ReadU16(bytes, at + 2) - static_cast<std::int64_t>(kRecordHeaderSize) == size) return at;
    bytes[at] = kTaggedDeleted;
  }
  return bytes.size();
}

void PutRecord(std::vector<std::uint8_t>& bytes, std::size_t at, const TaggedItem& item, std::size_t size) {
  if (bytes.size() < at + kRecordHeaderSize + size) bytes.resize(at + kRecordHeaderSize + size);
  bytes[at] = item.tag1;
  bytes[at + 1] = item.tag2;
  WriteU16(bytes, at + 2, static_cast<std::uint16_t>(size + kRecordHeaderSize));
  std::memcpy(bytes.data() + at + kRecordHeaderSize, item.data, size);
}

}  // namespace

bool ApplyTaggedItems(std::vector<std::uint8_t>& bytes, TaggedItem* items, int updateFlag) {
  if (!AllSizesStorable(items)) return false;
  for (TaggedItem* item = items; item; item = item->next) {
    const std::int64_t size = TaggedCapacity(*item);
    const std::size_t at = updateFlag == 1 ? PlaceForUpdate(bytes, *item, size) : bytes.size();
    PutRecord(bytes, at, *item, static_cast<std::size_t>(size));
  }
  FixTaggedHeader(bytes);
  return true;
}

bool WriteTaggedRecords(const std::string& path, TaggedItem* items, int updateFlag) {
  if (!AllSizesStorable(items)) return false;
  CTaggedFileUpdate update;
  if (!update.Begin(path, true)) return false;
  // A file of no bytes (one a sibling has only just made, or one cut to nothing) is written as a
  // new one: records put into no header would make a file that nobody reads.
  std::vector<std::uint8_t> after = update.Before().empty() ? EmptyTaggedFile() : update.Before();
  ApplyTaggedItems(after, items, updateFlag);
  return update.Write(after, false);
}

}  // namespace korv
