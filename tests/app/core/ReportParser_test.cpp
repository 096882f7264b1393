/*
 * Checks how captured logger lines become one alarm record: which header keyword sets the report
 * kind, how a level line gives type and channel, how each kind forms a seven-character site id,
 * how the alarm time is dated against the report time, the order of steps, success lines, damaged
 * lines and the splitting of a capture into lines. Header, Parse and Fields build a report and
 * read its alarm back. Most cases give a header, a site line, an "ALARM =" line and a level line
 * in that order, because a line out of that order ends the parse with no alarm.
 */
#include "app/core/ReportParser.h"

#include <gtest/gtest.h>

#include "app/core/CaptureLines.h"

namespace korv {
namespace {

// A header line: the keyword, the report time 17 characters from the end and the date last.
std::string Header(const std::string& keyword, const std::string& time = "14:30", const std::string& date = "05/03/19") {
  // The time and date take the last 17 characters: "14:30" (5), four spaces (4) and "05/03/19"
  // (8).
  return keyword + " ALARM REPORT " + time + "    " + date;
}

std::optional<AlarmRecord> Parse(const std::vector<std::string>& lines) {
  // Every case uses the same id rules, so the expected site ids below follow from them.
  return ParseReportLines(lines, StandardReportIdRules(4, 3));
}

struct Parsed {
  std::string site;
  std::array<int, 6> stamp{};
  int type = -1;
  int channel = -1;
  int fromMessage = -1;
};

Parsed Fields(const AlarmRecord& a) {
  Parsed p;
  p.site = AlarmSiteId(a);
  // The six stamp fields hold seconds, minute, hour, day, month and two-digit year, as the
  // ReportTime cases show: "23:50" before "00:10 01/03/20" reads {0, 50, 23, 29, 2, 20}.
  for (int i = 0; i < 6; ++i) p.stamp[static_cast<std::size_t>(i)] = a[AlarmField::stamp + static_cast<std::size_t>(i)];
  p.type = a[AlarmField::type];
  p.channel = a[AlarmField::channel];
  p.fromMessage = a[AlarmField::fromMessage];
  return p;
}

TEST(ReportHeader, KeywordsAreTestedInTheirOrder) {
  struct Case {
    const char* line;
    std::optional<int> kind;
  };
  // A keyword matches anywhere in the line and only in capitals. "57474" holds "474", so it is
  // kind 0. "ZNK6 ZNK2" is kind 2 and "ZNK2 ZNK1" is kind 0, so ZNK1 is tested before ZNK2 and
  // ZNK2 before ZNK6.
  const Case cases[] = {
      {"ZNK1", 0}, {"4747", 0}, {"474", 0}, {"ZNK2", 2}, {"5747", 2}, {"ZNK6", 3},
      // "474" is tested before "5747": a line with both is kind 0, whatever comes first.
      {"5747 474", 0}, {"57474", 0},
      {"ZNK6 ZNK2", 2}, {"ZNK2 ZNK1", 0}, {"ZNK 47 57", std::nullopt}, {"znk1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportHeaderKind(c.line), c.kind) << c.line;
}

TEST(ReportLevel, FirstKeywordGivesTheTypeAndADigitAtEitherEndTheChannel) {
  struct Case {
    const char* line;
    int type;
    int channel;
  };
  // The channel is a digit minus '1', read from the first character and otherwise from the last:
  // "LOWER ALARM 3" gives 2. No digit gives 255. "LOWER ALARM POWER/UPPER ALARM" holds "/UPPER
  // ALARM", so type 1 comes first in the table.
  const Case cases[] = {
      {"1 LOWER/UPPER ALARM", 1, 0},
      {"LOWER ALARM POWER/UPPER ALARM", 1, 255},  // both keywords: the first in the table wins
      {"LOWER ALARM 3", 2, 2},
      {"UPPER ALARM", 3, 255},
      {"4 FLOW/HIGH PRESSURE", 4, 3},
      {"POWER/UPPER PRESSURE", 4, 255},
      {"SLOW PRESSURE", 5, 255},
      {"LOWER PRESSURE 2", 5, 1},
      {"HIGH PRESSURE 3", 6, 2},
      {"UPPER PRESSURE", 6, 255},
      {"MIN NIGHT FLOW", 7, 255},
      {"MNF 9", 7, 8},
      {"0 LOWER ALARM", 2, 255},    // '0' - '1' wraps to no channel
      {"2 LOWER ALARM 5", 2, 1},    // the first character comes first
  };
  for (const Case& c : cases) {
    auto alarm = Parse({Header("ZNK1"), "DUAL IDENT =AB12345", "ALARM = 10:00", c.line});
    ASSERT_TRUE(alarm) << c.line;
    EXPECT_EQ((*alarm)[AlarmField::type], c.type) << c.line;
    EXPECT_EQ((*alarm)[AlarmField::channel], c.channel) << c.line;
  }
  // A level line that matches no keyword gets type 0.
  EXPECT_EQ(ReportLevelType("LOW FLOW"), 0);
}

TEST(ReportSite, EachKindAndVariantFormsItsId) {
  struct Case {
    std::vector<std::string> siteLines;
    const char* header;
    const char* site;
  };
  // "LOGGER IDENT" and 21 spaces fill 33 characters, so 'x' is the 34th character and the id is
  // the seven characters after it.
  const std::string identLine = std::string("LOGGER IDENT") + std::string(21, ' ') + "x2345678 trailing";
  // Ids are always seven characters, with '_' filling the places the text does not reach.
  const Case cases[] = {
      {{"DUAL IDENT =AB12345,TAIL"}, "ZNK1", "AB12345"},
      {{"DUAL IDENT =AB1,2345"}, "4747", "_AB1___"},           // ',' ends the id text
      {{"DUAL IDENT =1234"}, "474", "__12_34"},                // four characters: 2 and 2
      {{"VESTOR CLIENT =    1234 X"}, "ZNK1", "__12_34"},       // variant 1: 4 from e + 9
      {{"VESTOR NO ID", "DUAL IDENT =    ABCD"}, "ZNK1", "__AB_CD"},  // variant 1 once set stays
      {{"DUAL NO ID HERE", "DUAL IDENT =XY98765"}, "ZNK1", "XY98765"},
      {{identLine}, "ZNK2", "2345678"},
      {{"LOGGER IDENT 12"}, "5747", "_______"},               // short identity line: padded
      {{"PELUX ENT = AB12"}, "ZNK6", "___AB12"},
      {{"PELUX ENT = 1234567,"}, "ZNK6", "1234567"},
      {{"PELUX NO ID", "PELUX ENT = AB 12"}, "ZNK6", "_____AB"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines{Header(c.header)};
    lines.insert(lines.end(), c.siteLines.begin(), c.siteLines.end());
    lines.push_back("ALARM = 10:00");
    lines.push_back("1 LOWER ALARM");
    auto alarm = Parse(lines);
    ASSERT_TRUE(alarm) << c.site;
    EXPECT_EQ(AlarmSiteId(*alarm), c.site) << c.siteLines.back();
  }
}

TEST(ReportTime, AnAlarmHourAfterTheReportHourIsTheDayBefore) {
  struct Case {
    const char* reportTime;
    const char* date;
    const char* alarmTime;
    std::array<int, 6> stamp;
  };
  // Only the hours are compared. With "00:30" on 01/01/20, the alarm at 01:00 falls on the day
  // before, 31/12/19, which crosses the month and the year.
  const Case cases[] = {
      {"00:10", "01/03/20", "23:50", {0, 50, 23, 29, 2, 20}},  // leap day
      {"14:05", "05/03/19", "14:55", {0, 55, 14, 5, 3, 19}},   // same hour: minutes not compared
      {"14:05", "05/03/19", "09:07", {0, 7, 9, 5, 3, 19}},
      {"00:30", "01/01/20", "01:00", {0, 0, 1, 31, 12, 19}},   // back over the year's start
  };
  for (const Case& c : cases) {
    auto alarm = Parse({Header("ZNK1", c.reportTime, c.date), "DUAL IDENT =AB12345",
                        std::string("ALARM = ") + c.alarmTime, "1 LOWER ALARM"});
    ASSERT_TRUE(alarm);
    EXPECT_EQ(Fields(*alarm).stamp, c.stamp) << c.alarmTime;
  }
}

TEST(ReportSteps, StepsComeInOrderAndOneReportGivesOneAlarm) {
  const std::string h = Header("ZNK1");
  const std::string site = "DUAL IDENT =AB12345";
  EXPECT_FALSE(Parse({h, site, "1 LOWER ALARM", "ALARM = 10:00"})) << "level line before the alarm time";
  EXPECT_FALSE(Parse({site, h, "ALARM = 10:00", "1 LOWER ALARM"})) << "site line before the header";
  EXPECT_FALSE(Parse({h, site, "ALARM = 10:00"})) << "cut before the level line";
  EXPECT_FALSE(Parse({}));
  // A line serves one step: the header line cannot be the site line too.
  EXPECT_FALSE(Parse({h + " DUAL IDENT =AB12345", "ALARM = 10:00", "1 LOWER ALARM"}));

  // Only the first report counts. Its level line "1 LOWER ALARM" matches "LOWER ALARM", which
  // gives type 2, and the second report's site is ignored.
  auto two = Parse({h, site, "ALARM = 10:00", "1 LOWER ALARM", Header("ZNK1"), "DUAL IDENT =ZZ99999",
                    "ALARM = 11:00", "2 UPPER ALARM"});
  ASSERT_TRUE(two);
  EXPECT_EQ(AlarmSiteId(*two), "AB12345");
  EXPECT_EQ((*two)[AlarmField::type], 2);
}

TEST(ReportSteps, ASuccessLineCountsOnlyBeforeTheLevelLine) {
  const std::string h = Header("ZNK1");
  const std::string site = "DUAL IDENT =AB12345";
  struct Case {
    std::vector<std::string> lines;
    int fromMessage;
  };
  // The fragment "SSFUL" is enough to mark the alarm as from a message. It counts on any line up
  // to the level step, even on the "ALARM =" line itself, but not on or after the level line.
  const Case cases[] = {
      {{"CALL SUCCESSFUL", h, site, "ALARM = 10:00", "1 LOWER ALARM"}, 1},
      {{h, site, "SSFUL", "ALARM = 10:00", "1 LOWER ALARM"}, 1},
      {{h, site, "ALARM = 10:00 SUCCESS", "1 LOWER ALARM"}, 1},  // on a step's line, after its step
      {{h, site, "ALARM = 10:00", "1 LOWER ALARM SUCCESSFUL"}, 0},
      {{h, site, "ALARM = 10:00", "1 LOWER ALARM", "SUCCESSFUL"}, 0},
  };
  for (const Case& c : cases) {
    auto alarm = Parse(c.lines);
    ASSERT_TRUE(alarm);
    EXPECT_EQ((*alarm)[AlarmField::fromMessage], c.fromMessage) << c.lines.front();
  }
}

TEST(ReportSteps, DamagedLinesReadNothingOutsideThemselves) {
  // A header shorter than its time and date fields, "ENT =" and "LARM =" at a line's end.
  auto alarm = Parse({"ZNK1", "DUAL IDENT =", "ALARM =", "1 LOWER ALARM"});
  ASSERT_TRUE(alarm);
  EXPECT_EQ(AlarmSiteId(*alarm), "_______");
  EXPECT_EQ((*alarm)[AlarmField::stamp + 2], 0);
  EXPECT_FALSE(Parse({"ZNK6", "PELUX ENT =", "ALARM = xx:yy"}));
}

TEST(CaptureLines, CarriageReturnsEndLinesAndOnlyPrintableTextCounts) {
  // Only a carriage return ends a line. Line feeds, control bytes and bytes above 127 are dropped,
  // edge spaces are trimmed, blank lines vanish and text after the last CR is not a line. "AB
  // \x01C " becomes "AB C".
  EXPECT_EQ(SplitCaptureLines("  AB \x01" "C \n\rX\r\r \t \rtail without end"),
            (std::vector<std::string>{"AB C", "X"}));
  EXPECT_EQ(SplitCaptureLines("\x07  lead\r"), (std::vector<std::string>{"lead"}));
  EXPECT_EQ(SplitCaptureLines("\xE9t\xE9\r"), (std::vector<std::string>{"t"}));
  std::string longLine = std::string(300, 'A') + "\rNEXT\r";
  auto lines = SplitCaptureLines(longLine);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(254, 'A')) << "a line keeps its first 254 characters";
  EXPECT_EQ(lines[1], "NEXT");
  EXPECT_EQ(RecordsCaptureFileName(3), "coma0300.tmp");
}

}  // namespace
}  // namespace korv
