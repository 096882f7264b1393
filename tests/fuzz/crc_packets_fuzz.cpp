// Random line bytes through the packet scanner and the packet check: no record may hold more
// than its 128 payload bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "comms/protocols/CrcPackets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  korv::packets::PacketScanner scanner;
  for (std::size_t at = 0; at < bytes.size(); at += 7) scanner.Feed(bytes.subspan(at, std::min<std::size_t>(7, bytes.size() - at)));
  const auto parsed = korv::packets::ParsePackets(bytes, 0);
  for (const auto& r : parsed.records) {
    if (r[1] > korv::packets::kMaxPayload) __builtin_trap();
  }
  korv::packets::BuildPacket(bytes.first(std::min<std::size_t>(size, 300)));
  return 0;
}
