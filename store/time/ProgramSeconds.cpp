#include "store/time/ProgramSeconds.h"

namespace korv {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Day count of a valid date (month 1..12) after Howard Hinnant's days_from_civil.
std::int64_t DaysOfValidDate(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  const std::int64_t m0 = month - 1;
  year += FloorDiv(m0, 12);
  month = m0 - FloorDiv(m0, 12) * 12 + 1;
  return DaysOfValidDate(year, month, 1) + (day - 1);
}

bool BreakDownSeconds(ProgramSeconds seconds, CalendarTime& out) {
  if (seconds < 0 || seconds > kLastProgramSecond) return false;
  const std::int64_t days = seconds / kSecondsPerDay;
  const std::int64_t rest = seconds % kSecondsPerDay;
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  out.year = static_cast<int>(yoe + era * 400 + (month <= 2));
  out.month = static_cast<int>(month);
  out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest / 60 % 60);
  out.second = static_cast<int>(rest % 60);
  out.weekday = static_cast<int>((days + 4) % 7);  // 1 January 1970 was a Thursday
  return true;
}

ProgramSeconds DaySeconds(int year, int month, int day) {
  // Years arrive four-digit, as years since 1900 or two-digit; all become years since 1900.
  // A four-digit year 1900..1949 stays in its century (a date before 1970, so 0) instead of
  // being moved a hundred years on like a two-digit year.
  std::int64_t since1900 = year;
  if (since1900 >= 1900) {
    since1900 -= 1900;
  } else if (since1900 < 50) {
    since1900 += 100;
  }
  const std::int64_t days = DaysFromCivil(since1900 + 1900, month, day);
  const ProgramSeconds seconds = days * kSecondsPerDay;
  if (seconds < 0 || seconds > kLastProgramSecond) return 0;
  return seconds;
}

}  // namespace korv
