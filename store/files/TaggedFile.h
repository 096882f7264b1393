#pragma once
// The suite's tagged-record container (molvey.cfg, Korvane.cfg, defloctn.cfg, rights files,
// molvey.dbs, officena.mes, qzphoneb.ook, sensor type files): a 32-bit checksum, a header
// record, then records of {tag1, tag2, 16-bit length, payload}. Other programs write these
// files too, so the byte layout is fixed to the last bit.

#include <cstdint>
#include <string>
#include <vector>

#include "store/files/ByteIO.h"

#include "store/files/SafeStdioFile.h"

namespace korv {

// One wanted record: the reader fills data from the first record with these tags whose payload
// fits elementSize * count bytes, and sets bytesRead (0: not found, the buffer keeps its defaults).
struct TaggedItem {
  std::uint8_t tag1 = 0;
  std::uint8_t tag2 = 0;
  void* data = nullptr;
  std::int32_t elementSize = 0;
  std::int32_t count = 0;
  std::int32_t bytesRead = 0;
  TaggedItem* next = nullptr;
};

constexpr std::size_t kTaggedHeaderSize = 35;          // checksum + 31-byte header record
constexpr std::int32_t kTaggedMaxPayload = 65531;      // the 16-bit length counts the 4 header bytes
constexpr std::uint8_t kTaggedDeleted = 0xFF;          // tag1 of a deleted record
constexpr std::uint8_t kTaggedHeaderTag = 0x81;

// An item's room: elementSize * count without overflow; a negative product counts as none.
inline std::int64_t TaggedCapacity(const TaggedItem& item) {
  const std::int64_t capacity = static_cast<std::int64_t>(item.elementSize) * item.count;
  return capacity < 0 ? 0 : capacity;
}

// Sum of bytes 4..end of an open file (0 for a file of 4 bytes or fewer or a short read).
std::uint32_t TaggedFileSum(CSafeStdioFile& file, std::int64_t& length);

// 0 when the file is valid (whatever was found), -1 when it cannot be opened, is too short,
// cannot be read whole or fails validation.
int ReadTaggedRecords(const std::string& path, TaggedItem* items);

// What ReadReadableTaggedRecords found.
enum class TaggedFileRead {
  kValid,    // the file is whole (IsWholeTaggedFile) and was read as ReadTaggedRecords reads it
  kDamaged,  // it failed its checks or its chain breaks; the records that still stand in its chain were read
  kUnread,   // it could not be opened or read whole, or holds 4 bytes or fewer: nothing was read
};

// For the settings files, where a setting still readable is worth more than its default: reads a
// whole file as ReadTaggedRecords does, and a file that fails its checks or whose record chain
// breaks as far as that chain still holds (ReadableRecordStarts); every item that no readable
// record fills keeps its buffer and bytesRead 0. The checks only tell that a file is damaged, not
// where: a readable record whose payload took the damage is read as it lies.
TaggedFileRead ReadReadableTaggedRecords(const std::string& path, TaggedItem* items);

// Where the records of a damaged file's bytes start that a reader can still trust the chain of:
// from the header record at offset 4 the records as long as each ends inside the file, and,
// where that walk breaks off at damage, the chain that runs on exactly to the file's end, taken
// up behind the damage. Of the places where that chain may be taken up, the one under which the
// most records of the file hold together (those of the walk before it and those of the chain
// from it) is taken; of places with as many, the last. In file order.
std::vector<std::size_t> ReadableRecordStarts(ConstBytes bytes);

// updateFlag 1: rewrite each record in place (same size) or delete and append; else append.
// The file is updated in place under its exclusive lock, only its changed bytes, its header last
// (TaggedFileUpdate.h). False when the file could be neither opened nor created (a file that
// exists but cannot be opened is never re-created), when a payload is empty or over
// kTaggedMaxPayload (nothing is written then), or when a write fails (the file reads all the same).
bool WriteTaggedRecords(const std::string& path, TaggedItem* items, int updateFlag);

// The records of WriteTaggedRecords put into a tagged file's bytes in memory, then the header
// fixed: what the writer leaves on disk. False, changing nothing, for a size the writer refuses.
bool ApplyTaggedItems(std::vector<std::uint8_t>& bytes, TaggedItem* items, int updateFlag);

// The 35 bytes of a freshly created tagged file.
std::vector<std::uint8_t> EmptyTaggedFile();

// The file-length field (when the header tag is at offset 4 and the field lies in the bytes)
// and then the checksum made right, as FixHeader makes them on disk; true when the length field
// was set.
bool FixTaggedHeader(std::vector<std::uint8_t>& bytes);

// Whether bytes pass the checks of a tagged file: CTaggedFile::Validate of a file holding them is 0.
bool IsValidTaggedFile(ConstBytes bytes);

// Whether the records of a tagged file's bytes follow one another from the header record at
// offset 4 exactly to the end: none of length 4 or less, none that the end cuts off.
bool RecordChainReachesTheEnd(ConstBytes bytes);

// Whether bytes are a whole tagged file: they pass the checks and their record chain reaches the
// end. The checks alone let a file pass whose chain breaks (a record of length 4): every reader
// stops at the break, and every update appends its records behind it, where none is ever found.
bool IsWholeTaggedFile(ConstBytes bytes);

class CTaggedFile {
 public:
  virtual ~CTaggedFile() = default;
  virtual void Reserved(int, int) {}

  // 0 valid; 2 checksum differs; 3 no header tag at offset 4; 1 length field differs.
  static int Validate(CSafeStdioFile& file);
  // False when a write failed.
  static bool FixHeader(CSafeStdioFile& file);
  static bool FindRecord(CSafeStdioFile& file, std::uint8_t tag1, std::uint8_t tag2,
                         std::int32_t& payloadLength);
  static bool CreateFile(CSafeStdioFile& file, const std::string& path);

  int Read(const std::string& path, TaggedItem* items) { return ReadTaggedRecords(path, items); }
  int ReadRecord(const std::string& path, std::uint8_t tag1, std::uint8_t tag2, void* buffer,
                 std::int32_t elementSize, std::int32_t count, bool validate);
};

}  // namespace korv
