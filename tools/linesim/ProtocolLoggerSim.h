// A logger wired straight to the line (no modem) that answers the receiver's data protocols:
// text commands with HEX records (and takes HEX records after its 'U' prompt), binary command
// frames with SYN/DLE blocks (one block per answer), a CRC packet with two answer packets, line
// frames with a reply frame, and the baud probe '.' with 'Z'. Its memory and identification
// record are fixed patterns, so tests know what the receiver must capture.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "comms/protocols/HexRecords.h"
#include "tools/linesim/LineDevice.h"

namespace korv::linesim {

class ProtocolLoggerSim final : public LineDevice {
 public:
  explicit ProtocolLoggerSim(Faults faults) : LineDevice(faults) {}

  void OnDteBytes(std::string_view bytes, Millis now) override;
  void Poll(Millis now) override;

  // What the logger holds: its memory (read by text, binary and line-frame commands) and its
  // identification record (the 12-byte header is not part of it).
  static std::vector<std::uint8_t> Memory();
  static std::vector<std::uint8_t> IdentRecord();
  // The data it was sent as HEX records after a 'W' command.
  const std::vector<std::uint8_t>& Written() const { return written_; }

 private:
  void Take(std::uint8_t c, Millis now);
  bool TryTextCommand(Millis now);
  void TakeHexRecord(std::uint8_t c, Millis now);
  void AnswerBinary(Millis now);
  void AnswerPacket(Millis now);
  void AnswerLineFrame(Millis now);
  void SendBlocks(Millis now);
  void Answer(std::string bytes, Millis now);

  enum class Mode : std::uint8_t { kIdle, kBinary, kPacket, kLineFrame, kHexWrite };
  Mode mode_ = Mode::kIdle;
  std::string buffer_;
  Millis lastByteAt_ = 0;
  std::deque<std::string> blocks_;  // answer blocks still to send, each after the receiver's reply
  hex::RecordAssembler record_;
  std::vector<std::uint8_t> written_;
};

}  // namespace korv::linesim
