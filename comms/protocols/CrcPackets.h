#pragma once
// 0x01 packets with CRC-16 characters: the CRC (reflected 0xA001, start 0xFFFF, no final XOR)
// sent as two 7-bit characters, the packet builder, the scanner that follows packets on the line
// until one is marked last, and the check of a raw capture into 130-byte records. Plain C++.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korv::packets {

inline constexpr std::uint8_t kStart = 0x01;
inline constexpr std::size_t kRecordSize = 130;
inline constexpr std::size_t kMaxPayload = 128;
inline constexpr std::size_t kMaxPacket = kMaxPayload + 12;
inline constexpr std::uint8_t kLastFlag = 0x20;
using Record = std::array<std::uint8_t, kRecordSize>;

std::uint16_t Crc16(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 2> Crc16Chars(std::span<const std::uint8_t> bytes);
// The packet length a size code announces (bits 0-6).
std::size_t PacketLength(int sizeCode);
// The packet and its CR; nullopt for a payload whose length the size code cannot express
// (only 1 to 116 and 244 bytes can be).
std::optional<std::vector<std::uint8_t>> BuildPacket(std::span<const std::uint8_t> payload);

// Follows packets on the line: a packet's start, its length from the size code, and whether the
// packet marked last has come. Packets longer than a record holds are passed over.
class PacketScanner {
 public:
  // Returns the number of packets completed by these bytes.
  int Feed(std::span<const std::uint8_t> bytes);
  bool Complete() const { return complete_; }

 private:
  bool pending_ = false;
  std::size_t have_ = 0;
  std::size_t length_ = 0;
  std::array<std::uint8_t, 3> head_{};
  bool complete_ = false;
};

// Every packet of a raw capture whose two CRCs are right, as records; result 2 when a packet
// failed its check, else `result` unchanged.
struct PacketParse {
  std::vector<Record> records;
  int result = 0;
};
PacketParse ParsePackets(std::span<const std::uint8_t> raw, int result);

}  // namespace korv::packets
