#pragma once
// The display filter of a reload, from the display settings: the unacknowledged alarms (display
// mode 0, or whenever all unacknowledged alarms are to be shown) and, in display mode 1, the
// alarms of a period before midnight.

#include <cstdint>

#include "store/settings/AlarmDisplaySettings.h"

namespace korv {

struct AlarmListFilter {
  bool takeUnacknowledged = false;
  bool takePeriod = false;
  std::int64_t periodSeconds = 0;
};

// Seconds of a period code: 1, 7, 31, 93, 186 or 372 days, code 6 nDays days, any other 0.
std::int64_t PeriodSeconds(int periodCode, std::int32_t nDays);

AlarmListFilter AlarmListFilterOf(const AlarmDisplaySettings& display);

}  // namespace korv
