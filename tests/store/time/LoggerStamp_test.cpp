// Packed stamps and program seconds: exact day counting over the whole range the stamp can
// carry (1970..2049, past the 32-bit limit of 2038), the two-digit year rules and the day-back
// step of the report parser.

#include "store/time/LoggerStamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "store/time/DateTimeHelper.h"
#include "store/support/CalendarFields.h"

namespace korv {
namespace {

// Builds the six packed bytes in stamp order: second, minute, hour, day, month, and the year as
// its two-digit byte.
PackedStamp Stamp(int second, int minute, int hour, int day, int month, int yearByte) {
  return {static_cast<std::uint8_t>(second), static_cast<std::uint8_t>(minute),
          static_cast<std::uint8_t>(hour),   static_cast<std::uint8_t>(day),
          static_cast<std::uint8_t>(month),  static_cast<std::uint8_t>(yearByte)};
}

// The C library's own UTC conversion, as an oracle independent of our day count.
ProgramSeconds Timegm(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm t = CalendarFields(year, month, day, hour, minute, second);
  // timegm reads the fields as UTC, so no local zone affects the oracle.
  return static_cast<ProgramSeconds>(timegm(&t));
}

// Walks one day at a time up to 2050, leap years and 2000 included, and checks the gmtime_r
// calendar of each day against the day count.
TEST(DaySeconds, CountsEveryDayFrom1970To2049Exactly) {
  for (ProgramSeconds s = 0; s < Timegm(2050, 1, 1); s += kSecondsPerDay) {
    std::time_t tt = static_cast<std::time_t>(s);
    std::tm t{};
    gmtime_r(&tt, &t);
    ASSERT_EQ(DaySeconds(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), s) << "day " << s / kSecondsPerDay;
  }
}

// Checks the first day of each month in both the four-digit and the two-digit spelling of 1970.
// Day 1 of January must give exactly 0, not one day's worth of seconds.
TEST(DaySeconds, FirstDayOfEveryMonthOf1970IsNotTakenAsTheSecond) {
  EXPECT_EQ(DaySeconds(1970, 1, 1), 0);
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(DaySeconds(1970, month, 1), Timegm(1970, month, 1)) << month;
    EXPECT_EQ(DaySeconds(70, month, 1), Timegm(1970, month, 1)) << month;
  }
}

// The same day spelled three ways gives one value. The two-digit pivot lies at 50: 49 means 2049
// and 99 means 1999.
TEST(DaySeconds, YearsComeFourDigitSince1900OrTwoDigit) {
  const ProgramSeconds expected = Timegm(2026, 3, 29);
  EXPECT_EQ(DaySeconds(2026, 3, 29), expected);
  EXPECT_EQ(DaySeconds(126, 3, 29), expected);
  EXPECT_EQ(DaySeconds(26, 3, 29), expected);
  EXPECT_EQ(DaySeconds(99, 12, 31), Timegm(1999, 12, 31));
  EXPECT_EQ(DaySeconds(49, 12, 31), Timegm(2049, 12, 31));
}

// Dates before 1970 never go negative and give 0 instead. A four-digit year below 1970 is also
// kept as it is and not mapped through the two-digit rule.
TEST(DaySeconds, DatesBefore1970GiveZero) {
  EXPECT_EQ(DaySeconds(60, 6, 1), 0);     // 1960
  EXPECT_EQ(DaySeconds(1969, 12, 31), 0);
  EXPECT_EQ(DaySeconds(50, 1, 1), 0);     // 1950
  EXPECT_EQ(DaySeconds(1930, 1, 1), 0) << "a four-digit year is not taken for 2030";
}

// ProgramSeconds is wider than 32 bits, so 20 January 2038 lands above INT32_MAX without wrapping.
TEST(DaySeconds, WorksPast2038) {
  EXPECT_EQ(DaySeconds(2038, 1, 19), Timegm(2038, 1, 19));
  EXPECT_EQ(DaySeconds(2038, 1, 20), Timegm(2038, 1, 20));
  EXPECT_GT(DaySeconds(2038, 1, 20), ProgramSeconds{INT32_MAX});
  EXPECT_EQ(DaySeconds(2100, 3, 1), Timegm(2100, 3, 1));
}

// Day 32 of March becomes 1 April. Day 0 becomes the last day of the month before, which is 29
// February in the leap year 2024. Month 13 becomes January of the next year, and month 0 becomes
// December of the year before.
TEST(DaySeconds, DaysAndMonthsOutOfRangeRollOverAsTheLibraryDoes) {
  EXPECT_EQ(DaySeconds(2024, 3, 32), Timegm(2024, 4, 1));
  EXPECT_EQ(DaySeconds(2024, 3, 0), Timegm(2024, 2, 29));
  EXPECT_EQ(DaySeconds(2023, 13, 1), Timegm(2024, 1, 1));
  EXPECT_EQ(DaySeconds(2024, 0, 15), Timegm(2023, 12, 15));
}

TEST(TimeOfDaySeconds, AddsWithoutRangeChecks) {
  EXPECT_EQ(TimeOfDaySeconds(23, 59, 59), 86399);
  // 25 hours simply give 25 × 3600 = 90000.
  EXPECT_EQ(TimeOfDaySeconds(25, 0, 0), 90000);
}

TEST(LoggerStamp, RoundTripsEverySecondPatternFrom1970To2049) {
  // Midnight, one second after it, a mid-day time and the last second of the day.
  const int times[][3] = {{0, 0, 0}, {0, 0, 1}, {12, 30, 45}, {23, 59, 59}};
  for (ProgramSeconds day = 0; day < Timegm(2050, 1, 1); day += kSecondsPerDay) {
    for (const auto& hms : times) {
      const ProgramSeconds s = day + TimeOfDaySeconds(hms[0], hms[1], hms[2]);
      const PackedStamp stamp = CLoggerStamp::SecondsToStamp(s);
      ASSERT_EQ(CLoggerStamp::StampToSeconds(stamp), s) << s;
    }
  }
}

// The year byte is the year modulo 100, so 2026 gives 26 and 1999 gives 99.
TEST(LoggerStamp, StampFieldsAreTheUtcCalendarOfTheSeconds) {
  EXPECT_EQ(CLoggerStamp::SecondsToStamp(Timegm(2026, 3, 9, 14, 7, 9)), Stamp(9, 7, 14, 9, 3, 26));
  EXPECT_EQ(CLoggerStamp::SecondsToStamp(Timegm(1999, 12, 31, 23, 59, 59)), Stamp(59, 59, 23, 31, 12, 99));
  EXPECT_EQ(CLoggerStamp::SecondsToStamp(Timegm(2024, 2, 29, 6, 0, 0)), Stamp(0, 0, 6, 29, 2, 24));
}

TEST(LoggerStamp, RoundTripsPastThe32BitLimit) {
  // 2147483647 + 1 = 2147483648, the first second a signed 32-bit count cannot hold.
  const ProgramSeconds limit = ProgramSeconds{INT32_MAX} + 1;  // 19 January 2038 03:14:08
  EXPECT_EQ(CLoggerStamp::SecondsToStamp(limit), Stamp(8, 14, 3, 19, 1, 38));
  for (ProgramSeconds s : {limit - 1, limit, limit + kSecondsPerDay * 400, Timegm(2049, 12, 31, 23, 59, 59)}) {
    EXPECT_EQ(CLoggerStamp::StampToSeconds(CLoggerStamp::SecondsToStamp(s)), s) << s;
  }
}

TEST(LoggerStamp, KnownStampsAndTheIgnoredTopBitOfTheSecond) {
  // Year byte 0 means 2000, and 946684800 is midnight UTC on 1 January 2000.
  EXPECT_EQ(CLoggerStamp::StampToSeconds(Stamp(0, 0, 0, 1, 1, 0)), 946684800);
  // The second byte 0x85 has its top bit set. Only the low seven bits count, which leaves 5, so
  // the result is 946684800 + 5.
  EXPECT_EQ(CLoggerStamp::StampToSeconds(Stamp(0x85, 0, 0, 1, 1, 0)), 946684805);
}

// Year bytes 50 to 69 mean 1950 to 1969, which lie before 1970. The date part therefore counts as
// 0 and only 3 × 3600 + 4 × 60 + 5 = 11045 remains.
TEST(LoggerStamp, YearBytes50To69CarryOnlyTheTimeOfDay) {
  EXPECT_EQ(CLoggerStamp::StampToSeconds(Stamp(5, 4, 3, 15, 6, 60)), 3 * 3600 + 4 * 60 + 5);
  ProgramSeconds timeOfDay = -1;
  ProgramSeconds midnight = -1;
  CLoggerStamp::SplitStamp(Stamp(5, 4, 3, 15, 6, 50), timeOfDay, midnight);
  EXPECT_EQ(midnight, 0);
  EXPECT_EQ(timeOfDay, 11045);
}

// SplitStamp hands back the two halves that StampToSeconds would add: the time of day, and the UTC
// midnight of the stamp's day.
TEST(LoggerStamp, SplitStampGivesTheTwoHalves) {
  ProgramSeconds timeOfDay = 0;
  ProgramSeconds midnight = 0;
  CLoggerStamp::SplitStamp(Stamp(30, 15, 10, 5, 3, 19), timeOfDay, midnight);
  EXPECT_EQ(midnight, Timegm(2019, 3, 5));
  EXPECT_EQ(timeOfDay, 10 * 3600 + 15 * 60 + 30);
}

// Both out-of-range inputs become the stamp of 1 January 1970 at 00:00:00, with year byte 70.
TEST(LoggerStamp, NegativeAndUnrepresentableSecondsCountAsZero) {
  EXPECT_EQ(CLoggerStamp::SecondsToStamp(-5), Stamp(0, 0, 0, 1, 1, 70));
  EXPECT_EQ(CLoggerStamp::SecondsToStamp(kLastProgramSecond + 1), Stamp(0, 0, 0, 1, 1, 70));
}

TEST(LoggerStamp, ShortBuffersAreNeverOverrun) {
  std::array<std::uint8_t, 4> shortStamp{1, 2, 3, 4};
  CLoggerStamp::SecondsToStamp(Timegm(2020, 5, 6, 7, 8, 9), shortStamp);
  // Only as many bytes are written as the buffer holds. Here that is the second, minute, hour and
  // day of 2020-05-06 07:08:09, and nothing after them.
  EXPECT_THAT(shortStamp, ::testing::ElementsAre(9, 8, 7, 6));
  // The missing date bytes read 0: day 0 of month 0 of 2000 rolls back to 30 November 1999.
  EXPECT_EQ(CLoggerStamp::StampToSeconds(ConstBytes(shortStamp).first(2)), Timegm(1999, 11, 30) + 8 * 60 + 9);
}

// The report parser moves an alarm one day back when its hour lies after the report's.
PackedStamp DayBack(const PackedStamp& stamp) {
  // Goes through program seconds, so month, year and leap-day crossings come from the day count
  // itself.
  return CLoggerStamp::SecondsToStamp(CLoggerStamp::StampToSeconds(stamp) - kSecondsPerDay);
}

// The cases cover leap and non-leap Februaries, the step from year byte 0 (2000) back to 99
// (1999), and a year past 2038. In the last case, 1 January 1970 at 22:00 minus a day is negative,
// so the whole stamp is clamped.
TEST(LoggerStamp, DayBackCrossesMonthYearAndLeapDays) {
  struct Case {
    PackedStamp from, to;
  } cases[] = {
      {Stamp(0, 30, 23, 1, 3, 24), Stamp(0, 30, 23, 29, 2, 24)},
      {Stamp(0, 30, 23, 1, 3, 23), Stamp(0, 30, 23, 28, 2, 23)},
      {Stamp(0, 0, 22, 1, 1, 0), Stamp(0, 0, 22, 31, 12, 99)},
      {Stamp(0, 0, 22, 1, 1, 39), Stamp(0, 0, 22, 31, 12, 38)},
      {Stamp(0, 0, 22, 1, 1, 70), Stamp(0, 0, 0, 1, 1, 70)},  // before 1970: counts as 0
  };
  for (const Case& c : cases) EXPECT_EQ(DayBack(c.from), c.to);
}

// ---- identity resolution ------------------------------------------------------------------

struct ProbeLog {
  // Each probe is recorded as "part1|part2", so the tests can check the order and the count of the
  // probes.
  std::vector<std::string> probed;
  std::string known;  // the one site id the "database" holds
  SiteProbe Probe() {
    return [this](std::string& p1, std::string& p2) {
      probed.push_back(p1 + "|" + p2);
      // 0 means the site is known and 255 means it is not; a match needs the two parts joined to
      // equal the known id.
      return p1 + p2 == known ? 0 : 255;
    };
  }
};

// With widths 4 and 3, the identity is upper-cased and '-' becomes '_'. Part 1 then takes four
// characters from index 1 and part 2 the next three: "AB_12345" gives "B_12" and "345".
TEST(ResolveIdentity, NormalisesInPlaceAndSplitsFromTheSecondCharacter) {
  CLoggerStamp stamp(4, 3);
  std::string identity = "ab-12345";
  std::string part1, part2;
  ProbeLog log;
  stamp.ResolveIdentity(identity, part1, part2, kMatchStandardOnly, log.Probe());
  EXPECT_EQ(identity, "AB_12345");
  EXPECT_EQ(part1, "B_12");
  EXPECT_EQ(part2, "345");
  EXPECT_THAT(log.probed, ::testing::ElementsAre("B_12|345"));  // mode 2: exactly one probe
}

// The candidate splits are probed in the order "B_12|345", "_123|_45", "__23|_45", stopping at the
// first known one. Mode 0 may try all three, mode 1 the first two, and the other modes shown only
// the first. When no candidate is known, the parts fall back to the first split.
TEST(ResolveIdentity, ChoosesTheFirstSplitTheDatabaseKnows) {
  struct Case {
    int mode;
    std::string known;
    std::string part1, part2;
    std::vector<std::string> probes;
  } cases[] = {
      {0, "B_12345", "B_12", "345", {"B_12|345"}},
      {1, "_123_45", "_123", "_45", {"B_12|345", "_123|_45"}},
      {0, "_123_45", "_123", "_45", {"B_12|345", "_123|_45"}},
      {0, "__23_45", "__23", "_45", {"B_12|345", "_123|_45", "__23|_45"}},
      {1, "__23_45", "B_12", "345", {"B_12|345", "_123|_45"}},
      {0, "nothing", "B_12", "345", {"B_12|345", "_123|_45", "__23|_45"}},
      {7, "_123_45", "B_12", "345", {"B_12|345"}},
  };
  for (const Case& c : cases) {
    std::string identity = "ab_12345";
    std::string part1, part2;
    ProbeLog log{{}, c.known};
    CLoggerStamp(4, 3).ResolveIdentity(identity, part1, part2, c.mode, log.Probe());
    EXPECT_EQ(part1, c.part1) << c.mode << " " << c.known;
    EXPECT_EQ(part2, c.part2) << c.mode << " " << c.known;
    EXPECT_EQ(log.probed, c.probes) << c.mode << " " << c.known;
  }
}

TEST(ResolveIdentity, OtherWidthsUseTheStandardSplitAsAlternative) {
  std::string identity = "x9876543";
  std::string part1, part2;
  ProbeLog log{{}, "___43"};
  CLoggerStamp(3, 4).ResolveIdentity(identity, part1, part2, 0, log.Probe());
  // For widths 3 and 4, the second candidate is the standard split again, so the same probe
  // appears twice. None of the three matches, so the standard split is kept.
  EXPECT_THAT(log.probed, ::testing::ElementsAre("987|6543", "987|6543", "_65|__43"));
  EXPECT_EQ(part1, "987");
  EXPECT_EQ(part2, "6543");
}

// The probe receives the parts by reference. Whatever it writes into them stays, even when it
// answers 255.
TEST(ResolveIdentity, KeepsThePartsAsTheProbePaddedThem) {
  std::string identity = "K1234567";
  std::string part1, part2;
  SiteProbe padding = [](std::string& p1, std::string& p2) {
    p1 = "[" + p1 + "]";
    p2 = "[" + p2 + "]";
    return 255;
  };
  CLoggerStamp(4, 3).ResolveIdentity(identity, part1, part2, kMatchStandardOnly, padding);
  EXPECT_EQ(part1, "[1234]");
  EXPECT_EQ(part2, "[567]");
}

// Widths of 9 fall back to 4 and 3. The non-ASCII byte becomes '_', and the identity is padded
// with '_' to eight characters, so each part is filled from that padding. A null probe is
// accepted.
TEST(ResolveIdentity, ShortOrForeignIdentitiesAndBadWidthsStayInsideTheirFields) {
  std::string identity = "a\xE9" "1";
  std::string part1, part2;
  CLoggerStamp bad(9, 9);
  EXPECT_EQ(bad.Part1Width(), 4);
  EXPECT_EQ(bad.Part2Width(), 3);
  bad.ResolveIdentity(identity, part1, part2, 0, nullptr);
  EXPECT_EQ(identity, "A_1_____");
  EXPECT_EQ(part1, "_1__");
  EXPECT_EQ(part2, "___");
}

// The widths given to CDateTimeHelper reach its stamp; by default part 1 is 4 wide.
TEST(DateTimeHelper, CarriesTheWidthsItWasBuiltWith) {
  CDateTimeHelper helper(5, 2);
  EXPECT_EQ(helper.stamp.Part1Width(), 5);
  EXPECT_EQ(helper.stamp.Part2Width(), 2);
  EXPECT_EQ(CDateTimeHelper().stamp.Part1Width(), 4);
  OwnedBuffer buffer(16);
  ASSERT_NE(buffer.Get(), nullptr);
  // Clear hands over ownership of the bytes and leaves the buffer empty, so Get answers null
  // afterwards.
  std::unique_ptr<char[]> taken = buffer.Clear();
  EXPECT_EQ(buffer.Get(), nullptr);
  EXPECT_NE(taken, nullptr);
}

}  // namespace
}  // namespace korv
