#pragma once
// A broken-down time from calendar fields as people write them (month 1-12, full year), the
// daylight-saving flag left to the C library.

#include <ctime>

namespace korv {

inline std::tm CalendarFields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return tm;
}

}  // namespace korv
