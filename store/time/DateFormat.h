#pragma once
// Date and time texts of program seconds, in the six date orders of the settings (dateOrder)
// or, when the Persian mode is on, from the Persian calendar table. Program seconds are split
// with the UTC calendar: they already are local wall-clock time.

#include <string>

#include "store/time/ProgramSeconds.h"

namespace korv {

// The dateOrder values of the settings record.
enum DateOrder : unsigned {
  kDayMonthYy = 0,
  kMonthDayYy = 1,
  kYyMonthDay = 2,
  kDayMonthYear = 3,  // also every value above 5
  kMonthDayYear = 4,
  kYearMonthDay = 5,
};

// "%02d:%02d:%02d"; negative seconds count as 0. 0, or -1 (out empty) past year 9999.
int FormatTimeOfDay(ProgramSeconds seconds, std::string& out);

// A year below 1900 is two-digit (below 50: 20xx, else 19xx) or a count of years since 1900.
std::string FormatDateByOrder(int year, int month, int day, unsigned dateOrder);

// The Persian text in Persian mode, else the date in dateOrder. Answers the weekday
// (0 = Sunday), or -1 with out empty past year 9999. Negative seconds count as 0.
int FormatDate(ProgramSeconds seconds, std::string& out, unsigned dateOrder);

}  // namespace korv
