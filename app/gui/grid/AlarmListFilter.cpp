/*
 * Builds the reload filter from the display settings, turning period codes into seconds.
 */
#include "app/gui/grid/AlarmListFilter.h"

#include <array>

namespace korv {

constexpr std::int64_t kDaySeconds = 86400;

std::int64_t PeriodSeconds(int periodCode, std::int32_t nDays) {
  static constexpr std::array<std::int64_t, 6> kDays = {1, 7, 31, 93, 186, 372};
  if (periodCode >= 0 && periodCode < static_cast<int>(kDays.size()))
    return kDays[static_cast<std::size_t>(periodCode)] * kDaySeconds;
  // nDays is widened before multiplying so the product stays in 64 bits; an unknown code gives 0,
  // and code 2, for instance, gives 31 * 86400 = 2678400.
  if (periodCode == 6) return static_cast<std::int64_t>(nDays) * kDaySeconds;
  return 0;
}

AlarmListFilter AlarmListFilterOf(const AlarmDisplaySettings& display) {
  AlarmListFilter f;
  f.takeUnacknowledged = display.displayMode == 0 || display.showAllUnacknowledged != 0;
  if (display.displayMode == 1) {
    f.takePeriod = true;
    f.periodSeconds = PeriodSeconds(display.periodCode, display.nDays);
  }
  return f;
}

}  // namespace korv
