/*
 * Builds and checks 0x01 packets whose header and payload each carry a CRC-16 as two 7-bit
 * characters. BuildPacket writes the packet length as a size code split over the size and flags
 * bytes, and PacketLength reads it back, so PacketScanner and ParsePackets both learn a packet's
 * length at its third byte. The scanner only counts packets as they arrive and watches for the
 * last flag. ParsePackets checks each packet of a finished capture and copies its payload into a
 * record.
 */
#include "comms/protocols/CrcPackets.h"

#include <algorithm>

namespace korv::packets {

std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

namespace {
// Keeps the low 7 bits and lifts a value below 0x20 by 0x40 (0x05 becomes 0x45), so a check
// character is never below 0x20; bit 7 of each CRC byte is lost.
std::uint8_t SevenBit(unsigned v) {
  const auto c = static_cast<std::uint8_t>(v & 0x7F);
  return c < 0x20 ? static_cast<std::uint8_t>(c + 0x40) : c;
}
}  // namespace

std::array<std::uint8_t, 2> Crc16Chars(std::span<const std::uint8_t> bytes) {
  const std::uint16_t crc = Crc16(bytes);
  return {SevenBit(crc >> 8), SevenBit(crc)};
}

std::size_t PacketLength(int sizeCode) {
  const int c = sizeCode & 0x7F;
  return c <= 12 ? std::size_t{128} << c : static_cast<std::size_t>(c);
}

std::optional<std::vector<std::uint8_t>> BuildPacket(std::span<const std::uint8_t> payload) {
  const std::size_t n = payload.size();
  if (!((n >= 1 && n <= 116) || n == 244)) return std::nullopt;
  // The code is the length n + 12: 8 header bytes and 4 check characters, with the CR not counted.
  // For n = 244 it wraps to 0 and becomes 1 << 0 = 1, which PacketLength reads back as 128 << 1 =
  // 256.
  int code = static_cast<int>((n + 12) % 256);
  if (code <= 12) code = (1 << code) % 256;
  // Bits 0-5 of the code go in the size byte and bit 6 in the flags byte. The flags byte always
  // carries the last flag, so the scanner takes each built packet as the last one.
  std::vector<std::uint8_t> packet{kStart, static_cast<std::uint8_t>(0x40 | (code & 0x3F)),
                                   static_cast<std::uint8_t>(0x40 | kLastFlag | 0x10 | ((code >> 6) & 1)),
                                   '!', 'A', 'A', 'A', 'A'};
  const auto head = Crc16Chars(packet);
  packet.insert(packet.end(), head.begin(), head.end());
  packet.insert(packet.end(), payload.begin(), payload.end());
  const auto tail = Crc16Chars(payload);
  packet.insert(packet.end(), tail.begin(), tail.end());
  packet.push_back('\r');
  return packet;
}

namespace {
int SizeCode(std::uint8_t sizeByte, std::uint8_t flags) { return (sizeByte & 0x3F) | (flags & 1) << 6; }
}  // namespace

// Unlike ParsePackets, a 0x01 inside a pending packet counts as content, not a new start. Once the
// last packet completes, the rest of the bytes and every later call are ignored.
int PacketScanner::Feed(std::span<const std::uint8_t> bytes) {
  int completed = 0;
  for (std::uint8_t c : bytes) {
    if (complete_) break;
    if (!pending_) {
      if (c == kStart) {
        pending_ = true;
        have_ = 1;
        length_ = 0;
        head_[0] = c;
      }
      continue;
    }
    if (have_ < head_.size()) head_[have_] = c;
    ++have_;
    if (have_ == 3) {
      length_ = PacketLength(SizeCode(head_[1], head_[2]));
      if (length_ > kMaxPacket) {
        pending_ = false;  // no record could hold it
        continue;
      }
    }
    if (length_ != 0 && have_ >= length_) {
      ++completed;
      pending_ = false;
      if (head_[2] & kLastFlag) complete_ = true;
    }
  }
  return completed;
}

namespace {
bool PacketGood(std::span<const std::uint8_t> p) {
  const auto head = Crc16Chars(p.first(8));
  const auto tail = Crc16Chars(p.subspan(10, p.size() - 12));
  return head[0] == p[8] && head[1] == p[9] && tail[0] == p[p.size() - 2] && tail[1] == p[p.size() - 1];
}
}  // namespace

PacketParse ParsePackets(std::span<const std::uint8_t> raw, int result) {
  PacketParse out;
  out.result = result;
  std::vector<std::uint8_t> packet;
  std::size_t length = 0;
  for (std::uint8_t c : raw) {
    if (c == kStart) {
      packet.clear();  // a new packet; one still pending is abandoned
      length = 0;
    } else if (packet.empty()) {
      continue;
    }
    packet.push_back(c);
    if (packet.size() == 3) {
      length = PacketLength(SizeCode(packet[1], packet[2]));
      if (length > kMaxPacket) {
        out.result = 2;
        packet.clear();
        continue;
      }
    }
    if (length == 0 || packet.size() < length) continue;
    if (PacketGood(packet)) {
      Record record{};
      // Record layout: the flags byte, the payload length, then the payload from offset 2.
      record[0] = packet[2];
      record[1] = static_cast<std::uint8_t>(length - 12);
      std::copy(packet.begin() + 10, packet.end() - 2, record.begin() + 2);
      out.records.push_back(record);
    } else {
      out.result = 2;
    }
    packet.clear();
    length = 0;
  }
  return out;
}

}  // namespace korv::packets
