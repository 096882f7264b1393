// The equipment at the far end of a serial line (a modem or a PAD) as a state machine that the
// line loop feeds with the program's bytes and with the time; what it answers waits in a queue
// until it is due, so slow replies and guard times run on whatever clock the caller gives.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace korv::linesim {

using Millis = std::int64_t;

class LoggerSim;

// Faults a test can switch on to see how the program copes with poor equipment.
struct Faults {
  bool silent = false;        // no echo, no result codes, no service signals
  bool errorReplies = false;  // every command line is refused
  Millis replyDelayMs = 0;    // command replies come this much later
};

class LineDevice {
 public:
  explicit LineDevice(Faults faults) : faults_(faults) {}
  virtual ~LineDevice() = default;
  LineDevice(const LineDevice&) = delete;
  LineDevice& operator=(const LineDevice&) = delete;

  // Bytes that the program wrote to its side of the line, all arrived at `now`.
  virtual void OnDteBytes(std::string_view bytes, Millis now) = 0;
  // Lets timers run: rings, guard times, the logger's own pace.
  virtual void Poll(Millis now) = 0;

  // The logger behind the equipment; it places the calls and talks once connected.
  void AttachLogger(LoggerSim* logger) { logger_ = logger; }
  // Everything queued for the program whose time has come, in order.
  std::string TakeDue(Millis now);
  // The earliest time at which something queued falls due, or -1 when nothing waits.
  Millis NextDue() const { return queue_.empty() ? -1 : queue_.front().first; }

 protected:
  // Queues bytes for the program; nothing overtakes what was queued before.
  void Send(std::string bytes, Millis due);
  // A reply to a command: nothing when silent, late when slow.
  void SendReply(std::string bytes, Millis now);
  // Data from the logger to the program while connected (dropped when `deliver` is false, as a
  // modem in online command mode does); the logger's wish to hang up is the caller's to act on.
  void ForwardLoggerData(Millis now, bool deliver = true);
  bool LoggerCalling() const;
  bool LoggerWantsHangUp() const;
  void ConnectLogger(Millis now);
  void DisconnectLogger(Millis now);
  void PassToLogger(std::string_view bytes, Millis now);

  const Faults& faults() const { return faults_; }

 private:
  Faults faults_;
  LoggerSim* logger_ = nullptr;
  std::deque<std::pair<Millis, std::string>> queue_;
  Millis lastDue_ = 0;
};

}  // namespace korv::linesim
