/*
 * Counts whole monotonic seconds since the clock's epoch and compares them with the last play.
 */
#include "app/gui/frame/SoundRepeat.h"

namespace korv {

bool CSoundRepeat::Due(Clock::time_point now, std::int32_t repeatSeconds) {
  const std::int64_t second = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // With repeatSeconds 5 and the last play at second 100, seconds up to 105 are refused and 106
  // plays.
  if (lastSecond_ && second <= *lastSecond_ + repeatSeconds) return false;
  lastSecond_ = second;
  return true;
}

}  // namespace korv
