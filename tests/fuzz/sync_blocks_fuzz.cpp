// Random line bytes through the SYN/DLE block receiver (data blocks and the announcement, in
// pieces whose sizes the input picks) and the block capture reader: records keep their fixed
// sizes, and nothing reads or writes outside its buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "comms/protocols/BlockFrames.h"

namespace {
struct NullSink final : korv::blocks::BlockSink {
  void SendReply(std::uint8_t, std::uint32_t) override {}
  void Store(std::span<const std::uint8_t> r) override {
    if (r.size() != korv::blocks::kShortRecordSize && r.size() != korv::blocks::kLongRecordSize) __builtin_trap();
  }
  void BlockStarted() override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::span<const std::uint8_t> bytes(data + 2, size - 2);
  NullSink sink;
  for (bool announcement : {false, true}) {
    korv::blocks::BlockReceiver rx({(data[0] & 1) != 0, announcement, data[1], data[0]});
    const std::size_t piece = 1 + data[1] % 23;
    int checked = 0;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      rx.Feed(bytes.subspan(at, std::min(piece, bytes.size() - at)), sink, checked, 1 << 30);
    }
  }
  std::vector<std::uint8_t> out(data[0] * 4u);
  std::vector<std::uint8_t> overflow(data[1]);
  korv::blocks::GatherBlockCapture(bytes, out, (data[0] & 2) != 0, (data[0] & 4) != 0, overflow);
  return 0;
}
