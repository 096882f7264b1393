#include "store/time/DstTable.h"

#include <ctime>

#include "store/time/ProgramSeconds.h"

namespace korv {
namespace {

// The day after the last Sunday of a month, kept in that month as the suite's other programs
// write it: day 32 of March when the last Sunday is the 31st. Every reader of the table turns
// a date into seconds with DaySeconds, which rolls day 32 over into the next month.
DstChange DayAfterLastSunday(int year, int month, int offsetMinutes) {
  const std::int64_t lastDay = DaysFromCivil(year, month + 1, 1) - 1;
  const std::int64_t weekday = (lastDay + 4) % 7;  // 1 January 1970 was a Thursday
  CalendarTime t;
  BreakDownSeconds((lastDay - weekday) * kSecondsPerDay, t);
  return {t.day + 1, month, year, offsetMinutes};
}

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

DstChangeTable CDstTable::BuiltInTable() {
  DstChangeTable table{};
  std::size_t slot = 0;
  for (int year = kDstFirstYear; year <= kDstLastYear; ++year) {
    table[slot++] = DayAfterLastSunday(year, 3, 60);
    table[slot++] = DayAfterLastSunday(year, 10, 0);
  }
  return table;
}

CDstTable::CDstTable() : changes_(BuiltInTable()) { ApplyLocalZone(); }

// Walks every day at 01:00 local time (29 February is never visited) and notes each change of
// the daylight-saving state that the C library reports. The fields that a conversion
// normalised, an hour moved by a change included, carry over to the next day.
void CDstTable::ApplyLocalZone() {
  tzset();
  std::tm walk{};
  walk.tm_hour = 1;
  bool haveState = false;
  bool wasDst = false;
  for (int year = kDstFirstYear; year <= kDstLastYear; ++year) {
    for (int month = 0; month < 12; ++month) {
      for (int day = 1; day <= kMonthLengths[month]; ++day) {
        walk.tm_year = year - 1900;
        walk.tm_mon = month;
        walk.tm_mday = day;
        walk.tm_isdst = -1;
        const std::time_t dstSeconds = std::mktime(&walk);
        if (dstSeconds == static_cast<std::time_t>(-1)) continue;
        const bool isDst = walk.tm_isdst > 0;
        if (haveState && isDst != wasDst && zoneChanges_ < kDstSlots) {
          int offset = 0;
          if (isDst) {
            std::tm asStandard = walk;
            asStandard.tm_isdst = 0;
            const std::time_t standardSeconds = std::mktime(&asStandard);
            offset = static_cast<int>((standardSeconds - dstSeconds) / 60);
          }
          changes_[zoneChanges_++] = {walk.tm_mday, walk.tm_mon + 1, walk.tm_year + 1900, offset};
        }
        haveState = true;
        wasDst = isDst;
      }
    }
  }
}

}  // namespace korv
