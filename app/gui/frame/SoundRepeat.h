#pragma once
// When the alarm sound is due again. The sound plays on the first second with an alarm waiting
// and then once the repeat interval has passed: at most once every repeatSeconds + 1 whole
// seconds, as the timer works in whole seconds. The interval is counted on the monotonic clock,
// so putting the wall clock back (the autumn change, or by hand) cannot silence an alarm.

#include <chrono>
#include <cstdint>
#include <optional>

namespace korv {

class CSoundRepeat {
 public:
  using Clock = std::chrono::steady_clock;

  // True when the sound should play now; then the time is remembered.
  bool Due(Clock::time_point now, std::int32_t repeatSeconds);

 private:
  std::optional<std::int64_t> lastSecond_;  // whole monotonic seconds of the last play
};

}  // namespace korv
