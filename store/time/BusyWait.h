#pragma once
// The short blocking waits of the comms engine and the call request sender (port settling, DTR
// pulse, character pacing, retry pauses). The wait is measured on the monotonic clock, so a
// step of the wall clock can neither freeze nor cut it short, and the thread sleeps instead
// of spinning. Tests replace the clock and the sleeper so that long waits take no time.

#include <chrono>
#include <functional>

namespace korv {

struct WaitEnvironment {
  std::function<std::chrono::steady_clock::time_point()> now;  // default: steady_clock::now
  std::function<void(std::chrono::milliseconds)> sleep;        // default: real sleep
};

// The process-wide environment used by BusyWait without one of its own.
WaitEnvironment& DefaultWaitEnvironment();

// Returns when seconds + milliseconds have passed; a total of 0 or less returns at once.
void BusyWait(int seconds, int milliseconds);
void BusyWait(int seconds, int milliseconds, const WaitEnvironment& env);

}  // namespace korv
