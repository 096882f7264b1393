/*
 * Checks the texts CForwardMessage builds from one ForwardMessageArgs: the time text, SMS text,
 * subject, body, output code and file name. Args gives a fixed alarm, and each test varies its
 * format, type, channel or site. Format 0 is traced as a long text, 1 as a short code text and 2
 * as quoted key-value lines. Each test compares whole expected strings, so any change of spacing
 * or order in the builder shows up here.
 */
#include "app/core/ForwardMessage.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

// The stamp is seconds, minutes, hours, day, month and year, as the expected " 05/03/19  14:07:09"
// shows. Type 9 gets its own type text so that channelless cases read "Battery low".
ForwardMessageArgs Args(int format, int type = 2, int channel = 0, const std::string& site = "AB_1234") {
  ForwardMessageArgs a;
  a.formatType = format;
  a.stamp = {9, 7, 14, 5, 3, 19};
  a.siteId = site;
  a.channel = channel;
  a.channelName = "Inlet pressure";
  a.type = type;
  a.typeText = type == 9 ? "Battery low" : "Low alarm";
  a.channelText = "North main";
  a.siteDescription = "Reservoir inlet";
  return a;
}

// The first two texts head the format 0 body and the other four label its Time, Site, Channel and
// Alarm lines.
const ForwardBodyTexts kTexts{"Korvane", "V4.84", "Time", "Site", "Channel", "Alarm"};
const ExportNameSettings kNames{0, {'A', 'W'}};

// Channel 0 is shown as "ch 1" and "Channel 1", so channels count from one in every text. The code
// format splits the site at its underscore: "AB_1234" becomes "AB_ 1234".
TEST(ForwardMessage, TextsOfEachFormatWithAChannel) {
  CForwardMessage longText(Args(0));
  EXPECT_EQ(longText.TimeText(), " 05/03/19  14:07:09");
  EXPECT_EQ(longText.BuildSmsText(),
            " 05/03/19  14:07:09 ,AB\x11" "1234 ,ch 1 ,Inlet pressure ,Low alarm ,North main, Reservoir inlet");
  EXPECT_EQ(longText.BuildSubject(), "AB_1234, ch 1, Low alarm");
  EXPECT_EQ(longText.BuildBody(kTexts),
            "Korvane V4.84\n\nTime   05/03/19  14:07:09\nSite  AB_1234 : Reservoir inlet\n"
            "Channel 1:  Inlet pressure : North main\nAlarm:  Low alarm");

  CForwardMessage code(Args(1));
  EXPECT_EQ(code.BuildSmsText(), "AB\x11 1234 = 1") << "the SMS carries the GSM underscore";
  EXPECT_EQ(code.BuildSubject(), "AB_ 1234 = 1");
  EXPECT_EQ(code.BuildBody(kTexts), "AB_ 1234 = 1");

  CForwardMessage keyValue(Args(2));
  const std::string kv =
      "\"text\",\"AlarmStatus:Alarm\"\n\"int\",\"AlarmType:1\"\n\"text\",\"DeviceType:XJ\"\n"
      "\"text\",\"DeviceNumber:AB_1234\"\n\"text\",\"PointType:AI\"\n\"text\",\"PointNumber:1\"\n"
      "\"text\",\"Description:Low alarm\"\n\"time\",\"AlarmTime:05/03/19,14:07:09\"\n";
  EXPECT_EQ(keyValue.BuildBody(kTexts), kv);
  EXPECT_EQ(keyValue.BuildSubject(), "AB_1234, ch 1, Low alarm");
}

// Type 9 with channel 3 gives Channel() of -1. Its texts drop the channel part, and its file name
// carries 0 where a channel would stand.
TEST(ForwardMessage, AChannellessTypeLeavesTheChannelOut) {
  CForwardMessage m(Args(0, 9, 3));
  EXPECT_EQ(m.Channel(), -1);
  EXPECT_EQ(m.BuildSmsText(), " 05/03/19  14:07:09 ,AB\x11" "1234 ,Battery low , Reservoir inlet");
  EXPECT_EQ(m.BuildSubject(), "AB_1234, Battery low");
  EXPECT_EQ(m.BuildBody(kTexts),
            "Korvane V4.84\n\nTime   05/03/19  14:07:09\nSite  AB_1234 : Reservoir inlet\nAlarm:  Battery low");
  EXPECT_NE(CForwardMessage(Args(2, 9, 3)).BuildKeyValueText().find("\"PointNumber:\"\n"), std::string::npos);
  EXPECT_EQ(m.BuildFileName(0, kNames, 0), "AB_1234-0-190305-140709.txt");
  EXPECT_EQ(CForwardMessage(Args(0, 2, -1)).BuildSubject(), "AB_1234, Low alarm") << "channel 255 is no channel";
  for (int type : {8, 15, 18, 27, 0x88}) EXPECT_TRUE(IsChannellessType(static_cast<std::uint8_t>(type))) << type;
  for (int type : {7, 16, 17, 28}) EXPECT_FALSE(IsChannellessType(static_cast<std::uint8_t>(type))) << type;
}

// Formats 0 and 2 share one table, in which type 29, 0 and negative types give 99. In format 1 any
// type not listed gives 0, for example 7 and -126.
TEST(ForwardMessage, OutputCodes) {
  const std::pair<int, int> longCodes[] = {{1, 2}, {2, 1}, {3, 0}, {4, 5}, {5, 4},  {6, 3},    {7, 6},
                                           {8, 7}, {28, 27}, {29, 99}, {0, 99}, {-128, 99}, {-126, 99}};
  for (auto [type, code] : longCodes) EXPECT_EQ(CForwardMessage(Args(0, type)).OutputCode(), code) << type;
  for (auto [type, code] : longCodes) EXPECT_EQ(CForwardMessage(Args(2, type)).OutputCode(), code) << type;
  const std::pair<int, int> codeCodes[] = {{2, 1}, {3, 2}, {1, 0}, {7, 0}, {-126, 0}};
  for (auto [type, code] : codeCodes) EXPECT_EQ(CForwardMessage(Args(1, type)).OutputCode(), code) << type;
}

// The first argument adds seconds to the stamp: 14:07:09 plus 51 gives 14:08:00. Format 2 names
// carry a four-digit year and "AI" plus the channel, and a channelless type leaves only "AI". A
// site such as "../a/\\\x01" must lose its separators, dot pairs and control bytes.
TEST(ForwardMessage, FileNamesMoveOnBySecondsAndKeepOutsideTextsOutOfThePath) {
  CForwardMessage m(Args(0));
  EXPECT_EQ(m.BuildFileName(0, kNames, 0), "AB_1234-1-190305-140709.txt");
  EXPECT_EQ(m.BuildFileName(51, kNames, 0), "AB_1234-1-190305-140800.txt");
  EXPECT_EQ(CForwardMessage(Args(2)).BuildFileName(0, kNames, 0), "XJAB_1234-AI1-20190305-140709.ZLA");
  EXPECT_EQ(CForwardMessage(Args(2, 9)).BuildFileName(1, kNames, 0), "XJAB_1234-AI-20190305-140710.ZLA");
  for (int format : {0, 2}) {
    std::string name = CForwardMessage(Args(format, 2, 0, "../a/\\\x01")).BuildFileName(0, kNames, 0);
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
    EXPECT_EQ(name.find(".."), std::string::npos) << name;
    EXPECT_EQ(name.find('\x01'), std::string::npos) << name;
  }
}

// With date order 3, year 49 reads 2049 in the time text. The format 0 name keeps "49" while the
// format 2 name uses "2049".
TEST(ForwardMessage, TwoDigitYearsAndLongTexts) {
  ForwardMessageArgs a = Args(0);
  a.stamp[5] = 49;
  a.dateOrder = 3;
  CForwardMessage m(a);
  EXPECT_EQ(m.TimeText(), " 05/03/2049  14:07:09");
  EXPECT_EQ(m.BuildFileName(0, kNames, 0), "AB_1234-1-490305-140709.txt");
  a.formatType = 2;
  EXPECT_EQ(CForwardMessage(a).BuildFileName(0, kNames, 0), "XJAB_1234-AI1-20490305-140709.ZLA");

  // A 2000-byte description shows the caps: SMS text 159 bytes, body 999 and subject at most 99.
  ForwardMessageArgs big = Args(0);
  big.siteDescription = std::string(2000, 'D');
  CForwardMessage b(big);
  EXPECT_EQ(b.BuildSmsText().size(), 159u);
  EXPECT_EQ(b.BuildBody(kTexts).size(), 999u);
  EXPECT_LE(CForwardMessage(Args(0, 2, 0, std::string(300, 'S'))).BuildSubject().size(), 99u);
  ForwardMessageArgs shortId = Args(1, 2, 0, "AB");
  EXPECT_EQ(CForwardMessage(shortId).BuildSmsText(), "AB") << "a short id ends the code text as a C text does";
}

}  // namespace
}  // namespace korv
