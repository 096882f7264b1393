/*
 * Splits program seconds with BreakDownSeconds and prints the fields through Printf3. FormatDate
 * hands the work to the Persian formatter when that mode is on. Otherwise it answers the weekday
 * of the split.
 */
#include "store/time/DateFormat.h"

#include <cstdio>

#include "store/time/PersianCalendar.h"

namespace korv {
namespace {

std::string Printf3(const char* format, int a, int b, int c) {
  char text[48];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

int FormatTimeOfDay(ProgramSeconds seconds, std::string& out) {
  CalendarTime t;
  if (!BreakDownSeconds(seconds < 0 ? 0 : seconds, t)) {
    out.clear();
    return -1;
  }
  out = Printf3("%02d:%02d:%02d", t.hour, t.minute, t.second);
  return 0;
}

std::string FormatDateByOrder(int year, int month, int day, unsigned dateOrder) {
  // 24 becomes 2024, 99 becomes 1999, and 124, read as a count of years since 1900, becomes 2024.
  if (year < 1900) year += year < 50 ? 2000 : 1900;
  const int yy = year % 100;
  switch (dateOrder) {
    // For 5 March 2024 this gives "05/03/24". The default branch serves order 3 and any value
    // above 5.
    case kDayMonthYy: return Printf3("%02d/%02d/%02d", day, month, yy);
    case kMonthDayYy: return Printf3("%02d/%02d/%02d", month, day, yy);
    case kYyMonthDay: return Printf3("%02d/%02d/%02d", yy, month, day);
    case kMonthDayYear: return Printf3("%02d/%02d/%04d", month, day, year);
    case kYearMonthDay: return Printf3("%04d/%02d/%02d", year, month, day);
    default: return Printf3("%02d/%02d/%04d", day, month, year);
  }
}

int FormatDate(ProgramSeconds seconds, std::string& out, unsigned dateOrder) {
  if (IsPersianCalendarMode()) return FormatPersianDate(seconds, out);
  CalendarTime t;
  if (!BreakDownSeconds(seconds < 0 ? 0 : seconds, t)) {
    out.clear();
    return -1;
  }
  out = FormatDateByOrder(t.year, t.month, t.day, dateOrder);
  return t.weekday;
}

}  // namespace korv
