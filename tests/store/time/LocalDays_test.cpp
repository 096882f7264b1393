#include "store/time/LocalDays.h"
#include "store/support/CalendarFields.h"
#include "store/support/ScopedTz.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korv {
namespace {

// Every field mktime sets, the zone's name included, and whether it failed.
void ExpectAsMktime(std::tm given) {
  std::tm expected = given;
  const bool expectedOk = std::mktime(&expected) != static_cast<std::time_t>(-1);
  std::tm got = given;
  const bool ok = NormaliseLocalTime(got);
  const std::string at = std::to_string(given.tm_year + 1900) + "-" + std::to_string(given.tm_mon + 1) + "-" +
                         std::to_string(given.tm_mday) + " " + std::to_string(given.tm_hour) + ":" +
                         std::to_string(given.tm_min) + ":" + std::to_string(given.tm_sec);
  ASSERT_EQ(ok, expectedOk) << at;
  if (!ok) return;
  ASSERT_EQ(got.tm_year, expected.tm_year) << at;
  ASSERT_EQ(got.tm_mon, expected.tm_mon) << at;
  ASSERT_EQ(got.tm_mday, expected.tm_mday) << at;
  ASSERT_EQ(got.tm_hour, expected.tm_hour) << at;
  ASSERT_EQ(got.tm_min, expected.tm_min) << at;
  ASSERT_EQ(got.tm_sec, expected.tm_sec) << at;
  ASSERT_EQ(got.tm_wday, expected.tm_wday) << at;
  ASSERT_EQ(got.tm_yday, expected.tm_yday) << at;
  ASSERT_EQ(got.tm_isdst, expected.tm_isdst) << at;
  ASSERT_EQ(got.tm_gmtoff, expected.tm_gmtoff) << at;
  ASSERT_STREQ(got.tm_zone, expected.tm_zone) << at;
}

struct ZoneCase {
  const char* name;
  const char* tz;
};
void PrintTo(const ZoneCase& zone, std::ostream* os) { *os << zone.name << " (" << zone.tz << ")"; }

// Zones written as rules, so no zone database is needed: changes at 02:00 and 03:00, by half an
// hour, at midnight (midnight itself is skipped) and at the day's end.
const ZoneCase kZones[] = {
    {"Utc", "UTC0"},
    {"CentralEurope", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"HalfHourZone", "NST3:30NDT,M3.2.0,M11.1.0"},
    {"HalfHourChange", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"},
    {"ChangeAtMidnight", "<-03>3<-02>,M10.3.0/0,M2.3.0/0"},
    {"ChangeAtDaysEnd", "XST5XDT,M3.2.0/24,M11.1.0/24"},
};

class LocalDaysInZone : public testing::TestWithParam<ZoneCase> {};

// Every quarter of an hour for two years, and the minutes of every hour a change falls in.
TEST_P(LocalDaysInZone, EveryTimeOfTwoYearsIsNormalisedAsMktimeDoes) {
  const ScopedTz tz(GetParam().tz);
  const int daysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int year : {2024, 2025}) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= daysIn[month - 1]; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
          for (int minute = 0; minute < 60; minute += 15) ASSERT_NO_FATAL_FAILURE(ExpectAsMktime(CalendarFields(year, month, day, hour, minute, 7)));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectAsMktime(CalendarFields(year, month, day, 23, 59, 59)));
        ASSERT_NO_FATAL_FAILURE(ExpectAsMktime(CalendarFields(year, month, day, 0, 0, 0)));
      }
    }
  }
}

// What a stored stamp may hold beyond the calendar: days past the month's end, hour 24, second 60,
// years before 1970 and past 2038.
TEST_P(LocalDaysInZone, FieldsOutOfRangeAreNormalisedAsMktimeDoes) {
  const ScopedTz tz(GetParam().tz);
  const std::vector<std::tm> odd = {
      CalendarFields(2025, 2, 29, 12, 0, 0), CalendarFields(2025, 2, 31, 1, 2, 3),  CalendarFields(2025, 4, 31, 23, 59, 59),
      CalendarFields(2025, 6, 30, 24, 0, 0), CalendarFields(2025, 6, 30, 23, 59, 60), CalendarFields(2025, 6, 30, 10, 75, 0),
      CalendarFields(1949, 12, 31, 8, 0, 0), CalendarFields(2049, 12, 31, 23, 0, 0),  CalendarFields(2000, 1, 1, 0, 0, 0),
      CalendarFields(1971, 1, 1, 0, 0, 0),   CalendarFields(2025, 13, 1, 0, 0, 0),    CalendarFields(2025, 0, 0, 0, 0, 0),
  };
  for (const std::tm& tm : odd) ASSERT_NO_FATAL_FAILURE(ExpectAsMktime(tm));
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalDaysInZone, testing::ValuesIn(kZones),
                         [](const testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.name); });

// A day learnt in one zone is not taken for another.
TEST(LocalDays, AChangeOfTzIsSeenAtTheNextCall) {
  for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "UTC0", "NST3:30NDT,M3.2.0,M11.1.0"}) {
    const ScopedTz tz(zone);
    ASSERT_NO_FATAL_FAILURE(ExpectAsMktime(CalendarFields(2025, 7, 14, 9, 30, 0)));
    std::tm tm = CalendarFields(2025, 7, 14, 9, 30, 0);
    ASSERT_TRUE(NormaliseLocalTime(tm));
  }
}

// Only an unknown daylight-saving flag is asked of a day: a given one goes to mktime as it is.
TEST(LocalDays, AGivenDaylightSavingFlagIsMktimes) {
  const ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
  for (int isdst : {0, 1}) {
    std::tm tm = CalendarFields(2025, 7, 14, 9, 30, 0);
    tm.tm_isdst = isdst;
    ASSERT_NO_FATAL_FAILURE(ExpectAsMktime(tm));
  }
}

}  // namespace
}  // namespace korv
