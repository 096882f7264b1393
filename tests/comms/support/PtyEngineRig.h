#pragma once
// The engine on a pseudo-terminal with a scripted logger on the far side, on a fake clock. The
// bytes cross a real line through the real terminal port, but the rig plays the timer: before
// each tick it puts what the logger has due on the line and waits until the port can read all
// of it, after each tick it waits until the logger has heard all that the port wrote. So every
// run is the same run, and time-outs of many seconds pass in no time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comms/support/EngineRig.h"
#include "comms/support/ScriptedLogger.h"
#include "platform/support/PtyPair.h"

namespace korv::test {

// What the receiver's port did: each write with the fake time it was made, the bytes read, the
// line speeds set.
struct PortLog {
  const FakeClock* clock = nullptr;
  int fd = -1;
  std::vector<SentChunk> written;
  std::size_t writtenBytes = 0;
  std::size_t readBytes = 0;
  std::vector<int> bauds;
};

class PtyEngineRig {
 public:
  explicit PtyEngineRig(int deviceType = 0);
  PtyEngineRig(const PtyEngineRig&) = delete;
  PtyEngineRig& operator=(const PtyEngineRig&) = delete;

  // Ticks while the engine wants ticks, at most maxMs of fake time; returns the fake time used.
  std::int64_t Run(std::int64_t maxMs = 600'000);
  // Ticks until `done` holds after a tick (or maxMs passed); false when it never held.
  bool RunUntil(const std::function<bool()>& done, std::int64_t maxMs = 600'000);

  // Everything the receiver sent, in order.
  std::string Sent() const;
  // The longest stretch of fake time between fromMs and toMs in which nothing crossed the line
  // either way and no transaction ended.
  std::int64_t LongestQuietMs(std::int64_t fromMs, std::int64_t toMs) const;
  // The records capture file.
  std::string Capture() const { return TempFolder::Read(dir.File("coma0000.tmp")); }

  PtyPair pty;
  TempFolder dir;
  FakeClock clock;
  std::shared_ptr<PortLog> port = std::make_shared<PortLog>();
  ScriptedLogger logger;
  CommsEnvironment env;
  std::unique_ptr<TestEngine> engine;
  bool opened = false;
  // The fake times at which the logger's bytes went on the line.
  std::vector<std::int64_t> deliveredAt;

 private:
  void Tick();
  void Deliver();
  void WaitUntilReadable() const;
  void Listen();

  std::string toReceiver_;  // the logger's bytes that are not on the line yet
  std::size_t delivered_ = 0;
  std::size_t heard_ = 0;
};

}  // namespace korv::test
