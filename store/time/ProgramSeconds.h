#pragma once
// Program seconds: the local wall-clock date and time counted in seconds since 1 January 1970
// as if it were UTC, so one day is always 86,400 seconds and midnight is a multiple of it.
// Kept 64-bit in memory so that dates after 18 January 2038 convert; only the stored fields
// of the suite's records are 32-bit. All calendar arithmetic here is exact day counting on the
// proleptic Gregorian calendar, independent of the machine's zone.

#include <cstdint>

namespace korv {

using ProgramSeconds = std::int64_t;

inline constexpr ProgramSeconds kSecondsPerDay = 86400;
// 31 December 9999 23:59:59: the last second that breaks down into a four-digit year.
inline constexpr ProgramSeconds kLastProgramSecond = 253402300799;

struct CalendarTime {
  int year = 1970;   // four digits
  int month = 1;     // 1..12
  int day = 1;       // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;   // 0 = Sunday
};

// Days from 1 January 1970 to the given date; month and day outside their ranges roll over
// into the neighbouring months and years, as the C library's time conversion does.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);

// The UTC calendar fields of a count of seconds; false beyond year 9999 or before 1970.
bool BreakDownSeconds(ProgramSeconds seconds, CalendarTime& out);

// Midnight of a date in program seconds. The year may be four-digit, a count of years since
// 1900, or two-digit (below 50 means 20xx, otherwise 19xx). Dates before 1970 or after 9999
// give 0.
ProgramSeconds DaySeconds(int year, int month, int day);

inline ProgramSeconds TimeOfDaySeconds(int hour, int minute, int second) {
  return static_cast<ProgramSeconds>(hour) * 3600 + minute * 60 + second;
}

}  // namespace korv
