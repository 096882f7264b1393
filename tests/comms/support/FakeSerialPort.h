#pragma once
// A serial line for engine tests. The test keeps the FakeLine; the engine owns a
// CFakeSerialPort that works on it. Bytes the peer sends become readable at a given time of the
// fake clock; replies can be tied to what the engine writes; a line can refuse all writes.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialPort.h"
#include "comms/support/FakeClock.h"

namespace korv::test {

struct SentChunk {
  std::int64_t atMs;
  std::string bytes;
};

struct ReplyRule {
  std::string trigger;  // when everything written so far ends with this...
  std::string reply;    // ...the peer sends this...
  int delayMs = 0;      // ...that long later
  int times = 1;        // how often the rule fires (-1: always)
};

struct FakeLine {
  explicit FakeLine(FakeClock& c) : clock(c) {}

  // Sends bytes from the peer, readable from now + delayMs.
  void PeerSends(std::string bytes, int delayMs = 0);
  std::string Written() const;

  FakeClock& clock;
  std::string openedDevice;
  int openResult = SerialOpen::kOk;
  int setLineResult = 0;
  bool open = false;
  int baud = 0;
  int lineFormat = -1;
  int setLineCalls = 0;
  bool acceptsWrites = true;
  DtrResult dtrResult = DtrResult::kDone;
  std::vector<bool> dtrChanges;
  std::vector<SentChunk> sent;
  std::vector<ReplyRule> rules;
  int failedWriteAttempts = 0;
  int purges = 0;
  int reads = 0;
  struct Incoming {
    std::int64_t atMs;
    std::string bytes;
  };
  std::deque<Incoming> incoming;
};

class CFakeSerialPort final : public ISerialPort {
 public:
  explicit CFakeSerialPort(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}

  int Open(const std::string& devicePath) override;
  bool IsOpen() const override { return line_->open; }
  void Close() override { line_->open = false; }
  int SetLine(int baud, int lineFormat) override;
  std::size_t Read(std::uint8_t* buffer, std::size_t length, int waitMs) override;
  std::size_t Write(const std::uint8_t* data, std::size_t length, int waitMs) override;
  void Purge() override { ++line_->purges; }
  DtrResult SetDtr(bool on) override;

 private:
  void ApplyRules();
  std::shared_ptr<FakeLine> line_;
};

}  // namespace korv::test
