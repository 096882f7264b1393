#pragma once
// Line frames: LF lead-in, command (or reply id), fields, a one-byte checksum and CR, with ESC
// escaping behind the lead-in; the request builder and the receiver of one reply frame.
// Plain C++.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korv::frames {

inline constexpr std::uint8_t kLf = 0x0A;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kEsc = 0x1B;
// The longest reply payload kept; a frame that grows beyond it without its CR is dropped.
inline constexpr std::size_t kMaxReplyPayload = 4096;

// Appends b, as ESC and its complement when it is LF, CR or ESC; subtracts it from the checksum.
void PutEscaped(std::vector<std::uint8_t>& out, std::uint8_t b, std::uint8_t* checksum = nullptr);
// Four LF, the command, the escaped fields and checksum, CR.
std::vector<std::uint8_t> BuildRequestFrame(std::uint8_t command, std::span<const std::uint8_t> fields);
// One LF, the reply id (command + 128), the escaped payload and checksum, CR (the logger's side).
std::vector<std::uint8_t> BuildReplyFrame(std::uint8_t command, std::span<const std::uint8_t> payload);

// The receiver of one reply frame whose id is the request's command + 128.
class ReplyReceiver {
 public:
  explicit ReplyReceiver(std::uint8_t command) : id_(static_cast<std::uint8_t>(command + 128)) {}
  enum class Event : std::uint8_t { kNone, kIdSeen, kGood, kBad };
  // Takes bytes until the frame ends; returns kIdSeen when the id came in these bytes, kGood or
  // kBad when the frame ended (the bytes after its CR are not taken).
  Event Feed(std::span<const std::uint8_t> bytes);
  bool Ended() const { return ended_; }
  const std::vector<std::uint8_t>& Payload() const { return payload_; }

 private:
  Event Take(std::uint8_t c);
  Event End();

  std::uint8_t id_;
  enum class State : std::uint8_t { kSearch, kAfterLf, kBody } state_ = State::kSearch;
  bool escPending_ = false;
  bool ended_ = false;
  std::vector<std::uint8_t> payload_;  // payload and checksum, unescaped
};

}  // namespace korv::frames
