#include "tools/linesim/LineRunner.h"

#include <poll.h>

#include <chrono>
#include <cstdio>

#include "tools/linesim/LoggerSim.h"
#include "tools/linesim/NoiseSim.h"
#include "tools/linesim/PtyLine.h"

namespace korv::linesim {
namespace {
constexpr int kTickMs = 10;
// What the line holds for a program that does not read; older bytes are lost beyond it, as
// they would be on a line without flow control.
constexpr std::size_t kMaxPending = 64 * 1024;
}

Millis SteadyMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "<CR>";
    } else if (c == '\n') {
      out += "<LF>";
    } else if (c < 0x20 || c >= 0x7F) {
      out += "<" + std::to_string(c) + ">";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

LineRunner::LineRunner(PtyLine& line, LineDevice& device, LoggerSim& logger, NoiseSim* noise,
                       Clock clock)
    : line_(line), device_(device), logger_(logger), noise_(noise), clock_(std::move(clock)) {
  device_.AttachLogger(&logger_);
}

int LineRunner::Run(const std::atomic<bool>& stop, RunLimits limits) {
  start_ = clock_();
  Millis doneAt = -1;
  while (!stop.load()) {
    pollfd pfd{line_.Fd(), POLLIN, 0};
    poll(&pfd, 1, kTickMs);
    const Millis now = clock_();
    Step(now);
    if (limits.quitAfterMs > 0 && now - start_ >= limits.quitAfterMs) break;
    if (limits.quitWhenDone && logger_.Finished()) {
      if (doneAt < 0) doneAt = now;
      if (now - doneAt >= limits.doneGraceMs && pending_.empty()) break;
    }
  }
  return 0;
}

void LineRunner::Step(Millis now) {
  const std::string in = line_.Read();
  if (!in.empty()) {
    TraceBytes("from program", in, now);
    device_.OnDteBytes(in, now);
  }
  logger_.Poll(now);
  device_.Poll(now);
  pending_ += device_.TakeDue(now);
  if (noise_ != nullptr) pending_ += noise_->Poll(now);
  if (pending_.size() > kMaxPending) pending_.erase(0, pending_.size() - kMaxPending);
  if (pending_.empty()) return;
  const std::size_t written = line_.Write(pending_);
  // Stamped once the bytes are on the line, so that the trace shows when the program could first
  // have seen them (bytes waiting for a program that does not read are traced when they go).
  if (written > 0) TraceBytes("to program", pending_.substr(0, written), clock_());
  pending_.erase(0, written);
}

void LineRunner::TraceBytes(const char* direction, const std::string& bytes, Millis now) const {
  if (!trace_) return;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%8.3f ", static_cast<double>(now - start_) / 1000.0);
  trace_(std::string(stamp) + direction + ": " + Printable(bytes));
}

}  // namespace korv::linesim
