#pragma once
// A monotonic clock that only moves when told to, or when the engine sleeps on it: waits of
// seconds run in no time and every pause can be measured exactly.

#include <chrono>
#include <cstdint>

#include "store/time/BusyWait.h"

namespace korv::test {

class FakeClock {
 public:
  FakeClock() {
    env_.now = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(nowMs_)); };
    env_.sleep = [this](std::chrono::milliseconds ms) {
      nowMs_ += ms.count();
      sleptMs_ += ms.count();
    };
  }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  const WaitEnvironment& Env() const { return env_; }
  std::int64_t NowMs() const { return nowMs_; }
  std::int64_t SleptMs() const { return sleptMs_; }
  void Advance(std::int64_t ms) { nowMs_ += ms; }

 private:
  std::int64_t nowMs_ = 1'000'000;  // not 0, so that second values are not confused with "unset"
  std::int64_t sleptMs_ = 0;
  WaitEnvironment env_;
};

}  // namespace korv::test
