#pragma once
// The suite's tagged-record container (molvey.cfg, Korvane.cfg, defloctn.cfg, rights files,
// molvey.dbs, officena.mes, qzphoneb.ook, sensor type files): a 32-bit checksum, a header
// record, then records of {tag1, tag2, 16-bit length, payload}. Other programs write these
// files too, so the byte layout is fixed to the last bit.

#include <cstdint>
#include <string>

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

// Sum of bytes 4..end of an open file (0 for a file of 4 bytes or fewer or a short read).
std::uint32_t TaggedFileSum(CSafeStdioFile& file, std::int64_t& length);

// 0 when the file is valid (whatever was found), -1 when it cannot be opened, is too short,
// cannot be read whole or fails validation.
int ReadTaggedRecords(const std::string& path, TaggedItem* items);

// updateFlag 1: rewrite each record in place (same size) or delete and append; else append.
// False when the file could be neither opened nor created (a file that exists but cannot be
// opened is never re-created), when a payload is empty or over kTaggedMaxPayload (nothing is
// written then), or when a write fails.
bool WriteTaggedRecords(const std::string& path, TaggedItem* items, int updateFlag);

class CTaggedFile {
 public:
  virtual ~CTaggedFile() = default;
  virtual void Reserved(int, int) {}

  // 0 valid; 2 checksum differs; 3 no header tag at offset 4; 1 length field differs.
  static int Validate(CSafeStdioFile& file);
  static void FixHeader(CSafeStdioFile& file);
  static bool FindRecord(CSafeStdioFile& file, std::uint8_t tag1, std::uint8_t tag2,
                         std::int32_t& payloadLength);
  static bool CreateFile(CSafeStdioFile& file, const std::string& path);

  int Read(const std::string& path, TaggedItem* items) { return ReadTaggedRecords(path, items); }
  int ReadRecord(const std::string& path, std::uint8_t tag1, std::uint8_t tag2, void* buffer,
                 std::int32_t elementSize, std::int32_t count, bool validate);
};

}  // namespace korv
