/*
 * Tests the graph dialog's period helpers, none of which needs a window: which date-row controls
 * each period type shows, the period the dialog opens on, how the two date pickers become a
 * record, the words passed to the graph viewer, how a site id is split, and the period an alarm
 * opens on. Each parameterised suite names its cases through PrintTo and the name lambda, so a
 * failure reports the case name.
 */
#include "app/gui/dialogs/DataPeriod.h"

#include <gtest/gtest.h>

#include "app/gui/dialogs/GraphDialogCommand.h"
#include "store/time/ProgramSeconds.h"

namespace korv {
namespace {

// One period type and its expected PeriodControls, compared whole: the dialog test's date rows
// match the flags as days field, label, first picker and second picker, and the number is the
// label's text number (992 reads "T992" with numbered texts).
struct ControlsCase {
  const char* name;
  int periodType;
  PeriodControls expected;
};
// Gives gtest the case name to print instead of the struct's raw bytes.
void PrintTo(const ControlsCase& c, std::ostream* os) { *os << c.name; }

class PeriodControlsTest : public ::testing::TestWithParam<ControlsCase> {};

TEST_P(PeriodControlsTest, ShowsTheControlsOfItsType) {
  EXPECT_EQ(ControlsForPeriod(GetParam().periodType), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Types, PeriodControlsTest,
    ::testing::Values(ControlsCase{"Today", 0, {false, false, false, false, 994}},
                      ControlsCase{"ThisMonth", 5, {false, false, false, false, 994}},
                      ControlsCase{"DaysUpToDate", 6, {true, true, true, false, 994}},
                      ControlsCase{"DaysUpToNow", 7, {true, true, false, false, 992}},
                      ControlsCase{"BetweenDates", 9, {false, true, true, true, 993}}),
    [](const auto& info) { return std::string(info.param.name); });

// A null record and an all-zero record both fall back to 7 days up to the given time (5000) over
// all channels.
TEST(StartingPeriod, NoRecordOrAZeroRecordIsSevenDaysUpToNowOverAllChannels) {
  const DataPeriodRecord expected{kPeriodDaysUpToNow, 7, 5000, kAllChannels};
  EXPECT_EQ(StartingPeriod(nullptr, 5000), expected);
  const DataPeriodRecord zero{0, 0, 0, 0};
  EXPECT_EQ(StartingPeriod(&zero, 5000), expected);
}

// Reading back a saved between-dates period takes off the day ReadPickedPeriod added: 5 days
// ending on day 10 become 4 days ending on day 9, and the channel stays.
TEST(StartingPeriod, ABetweenDatesRecordGetsBackTheDayThatOkAdded) {
  const DataPeriodRecord given{kPeriodBetweenDates, 5, 10 * kSecondsPerDay, 2};
  EXPECT_EQ(StartingPeriod(&given, 0), (DataPeriodRecord{kPeriodBetweenDates, 4, 9 * kSecondsPerDay, 2}));
}

struct PickedCase {
  const char* name;
  int dateDay, otherDay;  // of May 2024
  int expectedDays, expectedDay;
};
void PrintTo(const PickedCase& c, std::ostream* os) { *os << c.name; }

class BetweenDatesTest : public ::testing::TestWithParam<PickedCase> {};

// Both orders of the two pickers cover the picked range: the viewer's date is the day after the
// later date and the days count both ends.
TEST_P(BetweenDatesTest, BecomesDaysUpToTheDayAfterTheLaterDate) {
  const PickedCase& c = GetParam();
  // Days 7 and date 0 are both overwritten; only channel 3 must come through unchanged.
  DataPeriodRecord period{kPeriodBetweenDates, 7, 0, 3};
  period = ReadPickedPeriod(period, DaySeconds(2024, 5, c.dateDay), DaySeconds(2024, 5, c.otherDay));
  EXPECT_EQ(period.periodType, kPeriodDaysUpToDate);
  EXPECT_EQ(period.days, c.expectedDays);
  EXPECT_EQ(period.date, DaySeconds(2024, 5, c.expectedDay));
  EXPECT_EQ(period.channel, 3);
}

// Worked cases: 1 and 5 May in either picker give 5 days (1 to 5 inclusive) ending 6 May; the same
// day 3 gives 1 day ending 4 May.
INSTANTIATE_TEST_SUITE_P(Orders, BetweenDatesTest,
                         ::testing::Values(PickedCase{"LaterDateInTheFirstPicker", 5, 1, 5, 6},
                                           PickedCase{"LaterDateInTheSecondPicker", 1, 5, 5, 6},
                                           PickedCase{"SameDay", 3, 3, 1, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Type 2 is not between-dates, so only the first picker's midnight is taken; the second picker is
// ignored, and days 7 and channel -1 are kept.
TEST(ReadPickedPeriod, OtherTypesTakeTheFirstPickersMidnightAndKeepTheirDays) {
  const DataPeriodRecord period = ReadPickedPeriod({2, 7, 0, -1}, DaySeconds(2024, 5, 5), DaySeconds(2024, 4, 1));
  EXPECT_EQ(period, (DataPeriodRecord{2, 7, DaySeconds(2024, 5, 5), -1}));
}

struct ArgumentsCase {
  const char* name;
  unsigned dateOrder;
  const char* dateText;
};
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

class GraphViewerArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(GraphViewerArgumentsTest, CarryTheWordsInTheirOrder) {
  // Expected words are "7", the two id parts, the channel, the period type (6), the days, and the
  // date formatted by dateOrder.
  const DataPeriodRecord period{kPeriodDaysUpToDate, 12, DaySeconds(2024, 3, 9), 4};
  const std::vector<std::string> expected{"7", "AB12", "345", "4", "6", "12", GetParam().dateText};
  EXPECT_EQ(GraphViewerArguments("AB12", "345", period, GetParam().dateOrder), expected);
}

// dateOrder 0 to 5 picks the field order and a two- or four-digit year; each case shows 9 March
// 2024.
INSTANTIATE_TEST_SUITE_P(DateOrders, GraphViewerArgumentsTest,
                         ::testing::Values(ArgumentsCase{"DayMonthTwoDigitYear", 0, "09/03/24"},
                                           ArgumentsCase{"MonthDayTwoDigitYear", 1, "03/09/24"},
                                           ArgumentsCase{"TwoDigitYearMonthDay", 2, "24/03/09"},
                                           ArgumentsCase{"DayMonthYear", 3, "09/03/2024"},
                                           ArgumentsCase{"MonthDayYear", 4, "03/09/2024"},
                                           ArgumentsCase{"YearMonthDay", 5, "2024/03/09"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty part2 still fills slot 2, so the channel stays at index 3 and -1 is written as "-1".
TEST(GraphViewerArguments, AnEmptyIdPartStaysAnArgumentOfItsOwn) {
  const auto words = GraphViewerArguments("ABCDEFG", "", {kPeriodDaysUpToNow, 7, DaySeconds(2024, 1, 1), -1}, 0);
  ASSERT_EQ(words.size(), 7u);
  EXPECT_EQ(words[2], "");
  EXPECT_EQ(words[3], "-1");
}

// Parts are cut by the given widths: a short id leaves part2 empty, and characters beyond both
// widths are dropped.
TEST(SplitSiteId, TakesThePartsByTheirWidths) {
  EXPECT_EQ(SplitSiteId("ABCD123", 4, 3).part1, "ABCD");
  EXPECT_EQ(SplitSiteId("ABCD123", 4, 3).part2, "123");
  EXPECT_EQ(SplitSiteId("ABC", 4, 3).part2, "");
  EXPECT_EQ(SplitSiteId("ABCD12345", 4, 3).part2, "123");
  EXPECT_EQ(SplitSiteId("AB12345", 2, 5).part1, "AB");
}

// An alarm without a channel opens over all channels; otherwise it opens on 7 days up to the given
// time (99) with its own channel.
TEST(AlarmPeriod, NoChannelMeansAllChannels) {
  AlarmRecord alarm{};
  alarm[AlarmField::channel] = kAlarmNoChannel;
  EXPECT_EQ(AlarmPeriod(alarm, 99).channel, kAllChannels);
  alarm[AlarmField::channel] = 3;
  EXPECT_EQ(AlarmPeriod(alarm, 99), (DataPeriodRecord{kPeriodDaysUpToNow, 7, 99, 3}));
}

}  // namespace
}  // namespace korv
