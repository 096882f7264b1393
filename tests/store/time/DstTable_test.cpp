// The daylight-saving table: the built-in rule, and the changes of pinned POSIX zones found at
// the walk's minute (01:00 local), including zones that change exactly then.

#include "store/time/DstTable.h"
#include "store/time/ProgramSeconds.h"
#include "store/support/ScopedTz.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace korv {

// Readable failures: {day/month/year offset}.
void PrintTo(const DstChange& c, std::ostream* os) {
  *os << "{" << c.day << "/" << c.month << "/" << c.year << " " << c.offsetMinutes << "}";
}

namespace {

TEST(DstTable, BuiltInRuleRunsFrom1971To2037InItsOwnMonths) {
  const DstChangeTable table = CDstTable::BuiltInTable();
  EXPECT_EQ(table[0], (DstChange{29, 3, 1971, 60}));
  EXPECT_EQ(table[1], (DstChange{32, 10, 1971, 0}));    // last Sunday of October 1971 is the 31st
  EXPECT_EQ(table[133], (DstChange{26, 10, 2037, 0}));
  EXPECT_EQ(table[2 * (2024 - 1971)], (DstChange{32, 3, 2024, 60}));  // 31 March 2024 is a Sunday
  EXPECT_EQ(DaySeconds(2024, 3, 32), DaySeconds(2024, 4, 1));           // which readers take as 1 April
  EXPECT_EQ(table[2 * (2024 - 1971) + 1], (DstChange{28, 10, 2024, 0}));
  for (std::size_t i = kDstBuiltInChanges; i < kDstSlots; ++i) EXPECT_EQ(table[i], DstChange{}) << i;
}

TEST(DstTable, ZoneWithoutDaylightSavingKeepsTheBuiltInRule) {
  for (const char* tz : {"UTC0", "JST-9", "EST5"}) {
    ScopedTz zone(tz);
    CDstTable table;
    EXPECT_EQ(table.ZoneChangeCount(), 0u) << tz;
    EXPECT_EQ(table.Changes(), CDstTable::BuiltInTable()) << tz;
  }
}

// Central Europe changes at 02:00 and 03:00, after the walk's 01:00: each change is seen the
// day after its Sunday. Britain changes at 01:00 GMT, the walk's own minute: the first spring
// change moves the walk to 02:00, so from then on every change is seen on its Sunday.
TEST(DstTable, ChangesAreSeenAtTheWalksMinute) {
  constexpr std::size_t k2024 = 2 * (2024 - 1971);
  struct Case {
    const char* tz;
    DstChange first, second, start2024, end2024;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", {29, 3, 1971, 60}, {1, 11, 1971, 0}, {1, 4, 2024, 60}, {28, 10, 2024, 0}},
      {"GMT0BST,M3.5.0/1,M10.5.0", {28, 3, 1971, 60}, {31, 10, 1971, 0}, {31, 3, 2024, 60}, {27, 10, 2024, 0}},
  };
  for (const Case& c : cases) {
    ScopedTz zone(c.tz);
    CDstTable table;
    ASSERT_EQ(table.ZoneChangeCount(), 134u) << c.tz;
    EXPECT_EQ(table[0], c.first) << c.tz;
    EXPECT_EQ(table[1], c.second) << c.tz;
    EXPECT_EQ(table[k2024], c.start2024) << c.tz;
    EXPECT_EQ(table[k2024 + 1], c.end2024) << c.tz;
    EXPECT_EQ(table[133].month, 10) << c.tz;
    for (std::size_t i = 134; i < kDstSlots; ++i) EXPECT_EQ(table[i], DstChange{}) << i;
  }
}

TEST(DstTable, SouthernZoneStartsWithTheEndOfItsSummer) {
  ScopedTz zone("AEST-10AEDT,M10.1.0,M4.1.0/3");
  CDstTable table;
  ASSERT_EQ(table.ZoneChangeCount(), 134u);
  EXPECT_EQ(table[0], (DstChange{5, 4, 1971, 0}));    // Sunday 4 April 1971 at 03:00
  EXPECT_EQ(table[1], (DstChange{4, 10, 1971, 60}));  // Sunday 3 October 1971 at 02:00
}

TEST(DstTable, HalfHourShiftGivesThirtyMinutes) {
  ScopedTz zone("LHST-10:30LHDT-11,M10.1.0,M4.1.0");
  CDstTable table;
  ASSERT_GT(table.ZoneChangeCount(), 0u);
  EXPECT_EQ(table[1].offsetMinutes, 30);
  EXPECT_EQ(table[0].offsetMinutes, 0);
}

TEST(DstTable, MidnightChangesAreSeenOnTheirOwnDay) {
  ScopedTz zone("BRT3BRST,M10.3.0/0,M2.3.0/0");
  CDstTable table;
  ASSERT_EQ(table.ZoneChangeCount(), 134u);
  EXPECT_EQ(table[0], (DstChange{21, 2, 1971, 0}));   // third Sunday of February 1971
  EXPECT_EQ(table[1], (DstChange{17, 10, 1971, 60}));  // third Sunday of October 1971
}

}  // namespace
}  // namespace korv
