// Random line bytes through the reply-frame receiver, in pieces: the payload stays bounded and a
// good frame's payload builds a frame again.

#include <cstddef>
#include <cstdint>
#include <span>

#include "comms/protocols/LineFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  korv::frames::ReplyReceiver rx(data[0]);
  auto last = korv::frames::ReplyReceiver::Event::kNone;
  for (std::size_t at = 0; at < bytes.size() && !rx.Ended(); at += 5) {
    last = rx.Feed(bytes.subspan(at, std::min<std::size_t>(5, bytes.size() - at)));
  }
  if (rx.Payload().size() > korv::frames::kMaxReplyPayload + 1) __builtin_trap();
  if (last == korv::frames::ReplyReceiver::Event::kGood) {
    const auto again = korv::frames::BuildReplyFrame(data[0], rx.Payload());
    if (again.size() < rx.Payload().size() + 3) __builtin_trap();
  }
  return 0;
}
