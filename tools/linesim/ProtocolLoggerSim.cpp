#include "tools/linesim/ProtocolLoggerSim.h"

#include <algorithm>
#include <cctype>

#include "comms/protocols/BlockFrames.h"
#include "comms/protocols/CrcPackets.h"
#include "comms/protocols/LineFrames.h"

namespace korv::linesim {

namespace {

constexpr Millis kAnswerMs = 30;
// A lone '.' is the baud probe once nothing has followed it for this long (text commands come
// 250 ms a character).
constexpr Millis kProbeQuietMs = 400;
constexpr std::size_t kMaxBuffer = 4096;

std::string Str(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

bool IsTextCommand(const std::string& b, char& letter) {
  // ".KVX10H", "KVX20H", "KVX10H": prefix, two digits, the letter.
  const std::size_t at = b.size() >= 7 && b[b.size() - 7] == '.' ? b.size() - 6 : b.size() >= 6 ? b.size() - 6 : std::string::npos;
  if (at == std::string::npos) return false;
  const std::string_view c(b.data() + at, 6);
  if (c.substr(0, 3) != "KVX" && c.substr(0, 3) != "GSM" && c.substr(0, 3) != "BSC") return false;
  if (!std::isdigit(static_cast<unsigned char>(c[3])) || !std::isdigit(static_cast<unsigned char>(c[4]))) return false;
  letter = c[5];
  return std::isalpha(static_cast<unsigned char>(letter)) != 0;
}

}  // namespace

std::vector<std::uint8_t> ProtocolLoggerSim::Memory() {
  std::vector<std::uint8_t> m(4096);
  // Every value occurs, the line's special bytes (LF, CR, ESC, DLE, SYN, EOT) among them.
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return m;
}

std::vector<std::uint8_t> ProtocolLoggerSim::IdentRecord() {
  std::vector<std::uint8_t> r(426);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i * 3 + 0x10);
  r[0] = 4;  // the model byte: a type-67 logger
  return r;
}

void ProtocolLoggerSim::Answer(std::string bytes, Millis now) { SendReply(std::move(bytes), now + kAnswerMs); }

void ProtocolLoggerSim::OnDteBytes(std::string_view bytes, Millis now) {
  for (char c : bytes) Take(static_cast<std::uint8_t>(c), now);
  lastByteAt_ = now;
}

void ProtocolLoggerSim::Poll(Millis now) {
  if (mode_ == Mode::kIdle && buffer_ == "." && now - lastByteAt_ >= kProbeQuietMs) {
    buffer_.clear();
    Answer("Z", now);
  }
}

void ProtocolLoggerSim::Take(std::uint8_t c, Millis now) {
  if (mode_ == Mode::kHexWrite) {
    TakeHexRecord(c, now);
    return;
  }
  if (buffer_.size() >= kMaxBuffer) buffer_.clear();
  buffer_ += static_cast<char>(c);
  if (!blocks_.empty()) {
    // Between blocks everything is the receiver's answer to the last one; the next follows it.
    if (buffer_.ends_with("\x04\r")) {
      buffer_.clear();
      SendBlocks(now);
    }
    return;
  }
  switch (mode_) {
    case Mode::kIdle:
      if (buffer_.ends_with("KVXBSC") && buffer_.starts_with("....")) {
        mode_ = Mode::kBinary;
        buffer_.clear();
      } else if (c == packets::kStart) {
        mode_ = Mode::kPacket;
        buffer_ = std::string(1, static_cast<char>(c));
      } else if (buffer_ == "\n\n\n\n") {
        mode_ = Mode::kLineFrame;
        buffer_.clear();
      } else if (c == '\r' || c == '\n') {
        if (buffer_ != "\n" && buffer_ != "\n\n" && buffer_ != "\n\n\n") buffer_.clear();
      } else {
        TryTextCommand(now);
      }
      return;
    case Mode::kBinary:
      if (c == blocks::kEot) AnswerBinary(now);
      return;
    case Mode::kPacket:
      if (c == '\r') AnswerPacket(now);
      return;
    case Mode::kLineFrame:
      if (c == '\r') AnswerLineFrame(now);
      return;
    case Mode::kHexWrite:
      return;
  }
}

bool ProtocolLoggerSim::TryTextCommand(Millis now) {
  char letter = 0;
  if (!IsTextCommand(buffer_, letter)) return false;
  buffer_.clear();
  if (letter == 'W' || letter == 'Z') {
    mode_ = Mode::kHexWrite;
    written_.clear();
    record_.Clear();
    Answer(letter == 'W' ? "U" : "u", now);
    return true;
  }
  // Any other letter reads the first 74 bytes of memory as HEX records.
  const auto memory = Memory();
  std::string out;
  for (const std::string& r : hex::BuildHexRecords(std::span(memory).first(74), true, 0x1000, 0, false)) out += r + "\r\n";
  Answer(out, now);
  return true;
}

void ProtocolLoggerSim::TakeHexRecord(std::uint8_t c, Millis now) {
  if (record_.Feed(c) != hex::RecordAssembler::Event::kComplete) return;
  hex::Record r;
  const bool good = record_.Type() == 1 || record_.Decode(r);
  if (good && record_.Type() == 0) written_.insert(written_.end(), r.begin() + 6, r.begin() + 6 + r[0]);
  const bool end = record_.Type() == 1;
  record_.Clear();
  Answer(good ? "\x06" : "\x15", now);
  if (end) mode_ = Mode::kIdle;
}

void ProtocolLoggerSim::AnswerBinary(Millis now) {
  std::vector<std::uint8_t> body;  // type..B, unescaped
  for (std::size_t i = 1; i + 1 < buffer_.size(); ++i) {  // behind the SYN, up to the EOT
    auto b = static_cast<std::uint8_t>(buffer_[i]);
    if (b == blocks::kDle && i + 2 < buffer_.size()) b = static_cast<std::uint8_t>(buffer_[++i] - 0x20);
    body.push_back(b);
  }
  buffer_.clear();
  mode_ = Mode::kIdle;
  const bool good = body.size() >= 9 && blocks::BlockCheck(std::span(body).first(body.size() - 2)) ==
                                            blocks::CheckBytes{body[body.size() - 2], body.back()};
  if (!good) return;
  // Data: 12 header bytes, then the identification record, in blocks of at most 200 bytes.
  std::vector<std::uint8_t> data(12, 0xEE);
  const auto ident = IdentRecord();
  data.insert(data.end(), ident.begin(), ident.end());
  for (std::size_t at = 0; at < data.size(); at += 200) {
    const std::size_t n = std::min<std::size_t>(200, data.size() - at);
    // Made at its full size: growing a five-byte vector by insert trips a false bounds warning of GCC 12.
    std::vector<std::uint8_t> block(5 + n, 0);
    block[1] = static_cast<std::uint8_t>(at);
    block[2] = static_cast<std::uint8_t>(at >> 8);
    block[4] = static_cast<std::uint8_t>(n);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, block.begin() + 5);
    blocks_.push_back(Str(blocks::BuildBlock(block)));
  }
  const std::uint8_t end[] = {0x01, 0, 0, 0, 0};
  blocks_.push_back(Str(blocks::BuildBlock(end)));
  blocks_.emplace_back();  // waits for the answer to the end block
  SendBlocks(now);
}

void ProtocolLoggerSim::SendBlocks(Millis now) {
  if (blocks_.empty()) return;
  Answer(blocks_.front(), now);
  blocks_.pop_front();
}

void ProtocolLoggerSim::AnswerPacket(Millis now) {
  buffer_.clear();
  mode_ = Mode::kIdle;
  const std::string first = "first answer of two";
  const std::string second = "second, the last";
  auto p1 = *packets::BuildPacket(std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
  const auto p2 = *packets::BuildPacket(std::span(reinterpret_cast<const std::uint8_t*>(second.data()), second.size()));
  // The first is not the last: its flags lose bit 5, and its header check follows.
  p1[2] = static_cast<std::uint8_t>(p1[2] & ~packets::kLastFlag);
  const auto head = packets::Crc16Chars(std::span(p1).first(8));
  p1[8] = head[0];
  p1[9] = head[1];
  Answer(Str(p1) + Str(p2), now);
}

void ProtocolLoggerSim::AnswerLineFrame(Millis now) {
  std::vector<std::uint8_t> frame;  // command, fields, checksum; unescaped
  for (std::size_t i = 0; i + 1 < buffer_.size(); ++i) {
    auto b = static_cast<std::uint8_t>(buffer_[i]);
    if (b == frames::kEsc && i + 2 < buffer_.size()) b = static_cast<std::uint8_t>(~buffer_[++i]);
    frame.push_back(b);
  }
  buffer_.clear();
  mode_ = Mode::kIdle;
  if (frame.empty()) return;
  const std::uint8_t command = frame[0];
  std::vector<std::uint8_t> payload;
  if (command == '"' && frame.size() >= 8) {
    const std::uint32_t position = frame[1] | frame[2] << 8 | frame[3] << 16 | static_cast<std::uint32_t>(frame[4]) << 24;
    const std::uint32_t length = frame[5] | frame[6] << 8;
    const auto memory = Memory();
    for (std::uint32_t i = 0; i < length; ++i) payload.push_back(memory[(position + i) % memory.size()]);
  } else if (command == ' ') {
    payload = {0x8A, 0x05, 0x0D, 0x0A, 0x1B, 0x00};  // identification: a type-14 logger
  }
  Answer("\n\n" + Str(frames::BuildReplyFrame(command, payload)), now);
}

}  // namespace korv::linesim
