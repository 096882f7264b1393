/*
 * Builds the byte strings a test expects on the line, mostly by handing fields to the protocol
 * builders. The spoiled variants take a good string and change one check digit or byte.
 * StoredBlock lays a block out as the capture file holds it.
 */
#include "comms/support/LoggerBytes.h"

#include <algorithm>

#include "comms/protocols/BlockFrames.h"
#include "comms/protocols/HexRecords.h"
#include "comms/protocols/LineFrames.h"

namespace korv::test {

std::string Str(const Bytes& b) { return {b.begin(), b.end()}; }

std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

Bytes Pattern(std::size_t n, int seed) {
  Bytes b(n);
  // The step 13 is odd, so any 256 consecutive bytes hold each value once. For example, i = 0, 1
  // and 20 with seed 0 give 0, 13 and 4 (260 mod 256).
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + static_cast<std::size_t>(seed));
  return b;
}

std::string HexRecords(const Bytes& data, std::uint16_t address, bool end) {
  std::string out;
  for (const std::string& r : hex::BuildHexRecords(data, end, address, 0, false)) out += r + "\r\n";
  return out;
}

std::string SpoiledHexRecord(const Bytes& data, std::uint16_t address) {
  std::string record = HexRecords(data, address);
  // The string ends with CR LF, so size minus 3 is the last record's final checksum digit. Any
  // digit other than '0' becomes '0'.
  char& last = record[record.size() - 3];  // the checksum's low digit
  last = last == '0' ? '1' : '0';
  return record;
}

std::string ARecord(std::uint16_t address) { return hex::HexAckRecord(address, false); }

std::string DataReply(char letter, const Bytes& data) {
  Bytes body{static_cast<std::uint8_t>(letter)};
  body.insert(body.end(), data.begin(), data.end());
  return HexRecords(body, 0);
}

namespace {
// Type, address, count and data of a block, unescaped.
Bytes BlockBody(std::uint8_t type, std::uint32_t address, const Bytes& data) {
  Bytes body{type, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
             static_cast<std::uint8_t>(address >> 16)};
  // The count is little-endian and its width follows the type: 300 data bytes with type 0x40 give
  // count bytes 0x2C and 0x01.
  const std::size_t countBytes = type == 0x40 ? 2 : type == 0x80 ? 3 : 1;
  for (std::size_t i = 0; i < countBytes; ++i) body.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
  body.insert(body.end(), data.begin(), data.end());
  return body;
}
}  // namespace

std::string Block(std::uint8_t type, std::uint32_t address, const Bytes& data) {
  return Str(blocks::BuildBlock(BlockBody(type, address, data)));
}

std::string StoredBlock(std::uint8_t type, std::uint32_t address, const Bytes& data) {
  // Here the address and the size take four little-endian bytes each, at offsets 1 and 5. Data
  // starts at 9, the two check bytes follow it and the rest stays zero, so 11 plus the data size
  // must fit the record.
  std::string record(blocks::IsLongType(type) ? blocks::kLongRecordSize : blocks::kShortRecordSize, '\0');
  record[0] = static_cast<char>(type);
  for (std::size_t i = 0; i < 4; ++i) {
    record[1 + i] = static_cast<char>(address >> (8 * i));
    record[5 + i] = static_cast<char>(data.size() >> (8 * i));
  }
  // The check is taken over the body as it goes on the line, with the type's count width, not over
  // this stored layout.
  const blocks::CheckBytes check = blocks::BlockCheck(BlockBody(type, address, data));
  std::copy(data.begin(), data.end(), record.begin() + 9);
  record[9 + data.size()] = static_cast<char>(check.a);
  record[10 + data.size()] = static_cast<char>(check.b);
  return record;
}

std::string SpoiledBlock(std::uint8_t type, std::uint32_t address, const Bytes& data) {
  std::string block = Block(type, address, data);
  // The last byte on the line is the check byte B, or the byte behind its DLE. It is changed, and
  // moved on again when the change made it one of the bytes the line escapes.
  char& b = block.back();
  b = static_cast<char>(b ^ 0x01);
  if (blocks::NeedsEscape(static_cast<std::uint8_t>(b))) b = static_cast<char>(b ^ 0x03);
  return block;
}

std::string BlockAnswer(std::uint32_t address, std::uint8_t code) {
  return Str(blocks::BuildReply(0x03, address, code)) + "\x04\r";
}

std::string AnnouncementAnswer() { return Str(blocks::BuildReply(0x04, 0, 'D')) + "\x04\r"; }

std::string ReadRequest(std::uint32_t position, std::uint16_t length) {
  // Position and length go little-endian: position 0x010203 with length 16 gives 03 02 01 00 10
  // 00.
  const Bytes fields{static_cast<std::uint8_t>(position), static_cast<std::uint8_t>(position >> 8),
                     static_cast<std::uint8_t>(position >> 16), static_cast<std::uint8_t>(position >> 24),
                     static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
  return Str(frames::BuildRequestFrame('"', fields));
}

std::string ReplyFrame(std::uint8_t command, const Bytes& payload) {
  return Str(frames::BuildReplyFrame(command, payload));
}

}  // namespace korv::test
