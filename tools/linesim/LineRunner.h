// The loop that joins a line to the simulated equipment: it feeds the program's bytes to the
// device with the time they came, lets the device and the logger run, writes what falls due,
// adds noise, and stops on request, after a set time or when the logger has made its calls.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "tools/linesim/LineDevice.h"

namespace korv::linesim {

class LoggerSim;
class NoiseSim;
class PtyLine;

struct RunLimits {
  Millis quitAfterMs = 0;       // 0: no limit
  bool quitWhenDone = false;    // stop once the logger has made all its calls ...
  Millis doneGraceMs = 3000;    // ... and this long has passed, for the program's hang-up
};

class LineRunner {
 public:
  using Clock = std::function<Millis()>;
  using Trace = std::function<void(const std::string&)>;

  LineRunner(PtyLine& line, LineDevice& device, LoggerSim& logger, NoiseSim* noise, Clock clock);

  void SetTrace(Trace trace) { trace_ = std::move(trace); }
  // Runs until `stop` is set or a limit is reached; returns 0.
  int Run(const std::atomic<bool>& stop, RunLimits limits);

 private:
  void Step(Millis now);
  void TraceBytes(const char* direction, const std::string& bytes, Millis now) const;

  PtyLine& line_;
  LineDevice& device_;
  LoggerSim& logger_;
  NoiseSim* noise_;
  Clock clock_;
  Trace trace_;
  std::string pending_;
  Millis start_ = 0;
};

// Shows bytes with control characters as <CR>, <LF>, <10> and so on.
std::string Printable(const std::string& bytes);

// Milliseconds of a monotonic clock.
Millis SteadyMillis();

}  // namespace korv::linesim
