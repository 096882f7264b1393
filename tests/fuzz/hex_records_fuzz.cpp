// Random line bytes through the HEX record receivers: the parse of a raw capture, the
// acknowledging receiver (fed in pieces whose sizes the input picks) and the records file
// reader. No record may claim more data than it holds; nothing may read outside its buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "comms/protocols/HexRecords.h"

namespace {
struct NullSink final : korv::hex::AckedSink {
  void SendAckChars() override {}
  void SendNakChars() override {}
  void SendAckRecord(std::uint16_t) override {}
  void Store(const korv::hex::Record& r) override {
    if (r[0] > korv::hex::kMaxDataBytes) __builtin_trap();
  }
  void RecordStarted() override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::span<const std::uint8_t> bytes(data + 2, size - 2);
  const auto parsed = korv::hex::ParseRawCapture(bytes, static_cast<std::int16_t>(data[0]), data[1], 0);
  for (const auto& r : parsed.records) {
    if (r[0] > korv::hex::kMaxDataBytes || r[40] != 0) __builtin_trap();
  }
  NullSink sink;
  korv::hex::AckedReceiver rx(1 + (data[0] & 1), 0, data[1]);
  const std::size_t piece = 1 + data[1] % 17;
  for (std::size_t at = 0; at < bytes.size(); at += piece) rx.Feed(bytes.subspan(at, std::min(piece, bytes.size() - at)), sink);
  std::vector<std::uint8_t> out(data[0]);
  korv::hex::GatherHexCapture(bytes, out, (data[1] & 1) != 0);
  return 0;
}
