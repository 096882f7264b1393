#include "store/time/BusyWait.h"

#include <thread>

namespace korv {

WaitEnvironment& DefaultWaitEnvironment() {
  static WaitEnvironment env{
      [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); },
  };
  return env;
}

void BusyWait(int seconds, int milliseconds) { BusyWait(seconds, milliseconds, DefaultWaitEnvironment()); }

void BusyWait(int seconds, int millis, const WaitEnvironment& env) {
  using std::chrono::milliseconds;
  const milliseconds total = std::chrono::seconds(seconds) + milliseconds(millis);
  if (total <= milliseconds::zero()) return;
  const auto target = env.now() + total;
  for (auto now = env.now(); now < target; now = env.now()) {
    // Round up so that the last sleep never falls short of the target by a fraction.
    env.sleep(std::chrono::ceil<milliseconds>(target - now));
  }
}

}  // namespace korv
