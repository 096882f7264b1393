// Date and time texts in the six date orders.

#include "store/time/DateFormat.h"

#include <gtest/gtest.h>

#include "store/time/PersianCalendar.h"

namespace korv {
namespace {

// Orders 0 to 5 give day, month and year layouts, first with two-digit and then with four-digit
// years. Every larger order, the largest unsigned value included, falls back to the layout of
// order 3.
TEST(FormatDateByOrder, EachLayout) {
  struct Case {
    unsigned order;
    const char* text;
  } cases[] = {
      {0, "09/03/26"},   {1, "03/09/26"},   {2, "26/03/09"},   {3, "09/03/2026"},
      {4, "03/09/2026"}, {5, "2026/03/09"}, {6, "09/03/2026"}, {7, "09/03/2026"},
      {0xFFFFFFFFu, "09/03/2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateByOrder(2026, 3, 9, c.order), c.text) << c.order;
}

// A year below 50 is read as 20xx, 50 to 99 as 19xx, and 100 or more as years since 1900, so 126
// gives 2026. A two-digit layout prints the year modulo 100, so 2100 shows as "00".
TEST(FormatDateByOrder, TwoDigitYearsAndYearsSince1900) {
  struct Case {
    int year;
    unsigned order;
    const char* text;
  } cases[] = {
      {19, 3, "05/03/2019"}, {19, 0, "05/03/19"},   {49, 5, "2049/03/05"}, {50, 5, "1950/03/05"},
      {99, 4, "03/05/1999"}, {126, 5, "2026/03/05"}, {0, 2, "00/03/05"},  {2100, 0, "05/03/00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateByOrder(c.year, 3, 5, c.order), c.text) << c.year;
}

TEST(FormatDate, UsesTheUtcCalendarAndAnswersTheWeekday) {
  std::string text;
  // The result is the weekday, counted with Sunday as 0, so Monday gives 1 and Friday gives 5.
  EXPECT_EQ(FormatDate(1773014400, text, 0), 1);  // Monday 9 March 2026
  EXPECT_EQ(text, "09/03/26");
  // Negative seconds are clamped to the start of 1970.
  EXPECT_EQ(FormatDate(-100, text, 5), 4);        // negative: Thursday 1 January 1970
  EXPECT_EQ(text, "1970/01/01");
  EXPECT_EQ(FormatDate(4102444800, text, 3), 5);  // past 2038: Friday 1 January 2100
  EXPECT_EQ(text, "01/01/2100");
}

TEST(FormatDate, SecondsBeyondYear9999GiveNoText) {
  std::string text = "old";
  // Failure gives -1 and also empties the text, so a caller never sees an older value.
  EXPECT_EQ(FormatDate(kLastProgramSecond + 1, text, 0), -1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(FormatTimeOfDay(kLastProgramSecond + 1, text), -1);
  EXPECT_EQ(text, "");
}

TEST(FormatTimeOfDay, HoursMinutesSeconds) {
  std::string text;
  EXPECT_EQ(FormatTimeOfDay(1773014400 + 14 * 3600 + 7 * 60 + 9, text), 0);
  EXPECT_EQ(text, "14:07:09");
  // -1 is clamped to 0, which is midnight. The result 0 means success.
  EXPECT_EQ(FormatTimeOfDay(-1, text), 0);
  EXPECT_EQ(text, "00:00:00");
  EXPECT_EQ(FormatTimeOfDay(86399, text), 0);
  EXPECT_EQ(text, "23:59:59");
}

}  // namespace
}  // namespace korv
