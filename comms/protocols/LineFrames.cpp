/*
 * Frames bytes for the line and receives reply frames. A frame is an LF lead-in, an unescaped id,
 * escaped fields and an escaped checksum, then CR. Requests use 4 LFs with the command as id;
 * replies use 1 LF with the command plus 128. ReplyReceiver finds the LF and id, unescapes the
 * body up to CR, and checks the sum when the CR comes.
 */
#include "comms/protocols/LineFrames.h"

namespace korv::frames {

void PutEscaped(std::vector<std::uint8_t>& out, std::uint8_t b, std::uint8_t* checksum) {
  // The checksum is taken from the raw byte before escaping; LF, CR and ESC go out as ESC followed
  // by their complement.
  if (checksum) *checksum = static_cast<std::uint8_t>(*checksum - b);
  if (b == kLf || b == kCr || b == kEsc) {
    out.push_back(kEsc);
    out.push_back(static_cast<std::uint8_t>(~b));
  } else {
    out.push_back(b);
  }
}

namespace {
std::vector<std::uint8_t> Frame(int leadIn, std::uint8_t id, std::span<const std::uint8_t> fields) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(leadIn), kLf);
  out.push_back(id);
  // Starting at -id and subtracting each field makes id + fields + checksum 0 mod 256: id 0x22
  // with field 0x01 gives checksum 0xDD.
  std::uint8_t checksum = static_cast<std::uint8_t>(-id);
  for (std::uint8_t b : fields) PutEscaped(out, b, &checksum);
  PutEscaped(out, checksum);
  out.push_back(kCr);
  return out;
}
}  // namespace

std::vector<std::uint8_t> BuildRequestFrame(std::uint8_t command, std::span<const std::uint8_t> fields) {
  return Frame(4, command, fields);
}

std::vector<std::uint8_t> BuildReplyFrame(std::uint8_t command, std::span<const std::uint8_t> payload) {
  return Frame(1, static_cast<std::uint8_t>(command + 128), payload);
}

ReplyReceiver::Event ReplyReceiver::Feed(std::span<const std::uint8_t> bytes) {
  Event seen = Event::kNone;
  for (std::uint8_t c : bytes) {
    if (ended_) break;
    const Event e = Take(c);
    if (e != Event::kNone) seen = e;
  }
  return seen;
}

ReplyReceiver::Event ReplyReceiver::Take(std::uint8_t c) {
  switch (state_) {
    case State::kSearch:
      if (c == kLf) state_ = State::kAfterLf;
      return Event::kNone;
    case State::kAfterLf:
      if (c == id_) {
        state_ = State::kBody;
        payload_.clear();
        escPending_ = false;
        return Event::kIdSeen;
      }
      state_ = c == kLf ? State::kAfterLf : State::kSearch;  // a run of LFs is skipped
      return Event::kNone;
    case State::kBody:
      break;
  }
  // An ESC takes the next byte whatever it is, so an escaped CR does not end the frame.
  if (escPending_) {
    escPending_ = false;
    payload_.push_back(static_cast<std::uint8_t>(~c));
  } else if (c == kEsc) {
    escPending_ = true;
  } else if (c == kCr) {
    return End();
  } else {
    payload_.push_back(c);
  }
  // The limit allows the payload plus its checksum byte.
  if (payload_.size() > kMaxReplyPayload + 1) {
    ended_ = true;  // no CR in sight: the frame is given up, not the memory
    return Event::kBad;
  }
  return Event::kNone;
}

ReplyReceiver::Event ReplyReceiver::End() {
  // Once ended, good or bad, the receiver takes no more bytes from Feed.
  ended_ = true;
  std::uint8_t sum = id_;
  for (std::uint8_t b : payload_) sum = static_cast<std::uint8_t>(sum + b);
  if (payload_.empty() || sum != 0) return Event::kBad;
  payload_.pop_back();  // the checksum
  return Event::kGood;
}

}  // namespace korv::frames
