/*
 * Checks how alarm payloads are decoded into AlarmRecord bytes, both from message lines and from
 * stored message records. The AlarmWorld builders make payload bytes from a site id, a channel
 * plus one, a code, five date bytes and flags. DecodeAlarmPayload reads the hex text between the
 * line's last two quotes and picks one of two code tables by flags and channel. Other tests cover
 * the table lookups on their own, the text length and sender of a stored message record, and the
 * remapping of decoded types.
 */
#include "app/core/AlarmPayload.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "app/support/AlarmWorld.h"

namespace korv {
namespace {

using namespace test;

TEST(AlarmCodeTables, LookupsFollowTheTwoTables) {
  // Codes missing from a table give 0, and so do 0 and 255 in the one-key table. The two-key table
  // is keyed by code and channel plus one, so code 4 gives 8, 10 or 41 depending on the channel.
  const std::pair<int, int> oneKey[] = {{1, 6}, {2, 7}, {3, 5}, {4, 2}, {5, 3}, {6, 1}, {7, 4}, {8, 16}, {9, 17},
                                        {16, 34}, {17, 0}, {24, 35}, {25, 36}, {0, 0}, {255, 0}};
  for (auto [code, type] : oneKey) EXPECT_EQ(AlarmCodeFromTable(static_cast<std::uint8_t>(code)), type) << code;
  struct Case {
    int code, channelPlusOne, type;
  };
  const Case twoKey[] = {{1, 16, 37}, {1, 5, 0},    {4, 5, 8},    {4, 6, 10},   {4, 16, 41}, {5, 7, 11},
                         {8, 5, 8},   {10, 8, 12},  {11, 9, 13},  {12, 10, 14}, {13, 11, 15}, {14, 12, 21},
                         {15, 13, 22}, {17, 16, 62}, {18, 16, 63}, {26, 16, 71}, {27, 16, 0}, {26, 7, 0}};
  for (const Case& c : twoKey) {
    EXPECT_EQ(ChannelAlarmCodeFromTable(static_cast<std::uint8_t>(c.code), static_cast<std::uint8_t>(c.channelPlusOne)),
              c.type)
        << c.code << "/" << c.channelPlusOne;
  }
}

TEST(AlarmPayload, FlagsAndChannelChooseTheTable) {
  struct Case {
    int channelPlusOne, code, flags, type, channel;
  };
  // The suffix cases show bit 1 adding 0x80 to the looked-up type: code 4 on channel 4 gives 8, so
  // 0x88, and the unknown code 99 gives 0, so 0x80.
  const Case cases[] = {
      {1, 4, 0x00, 2, 0},        // channel 0: one-key table
      {5, 4, 0x00, 8, 4},        // channel 4 and more: two-key table
      {129, 4, 0x00, 2, 128},    // channel 128 is negative as a signed byte: one-key
      {128, 4, 0x00, 0, 127},    // channel 127: two-key, no row
      {0, 4, 0x00, 2, 255},      // channel byte 0 wraps to 255
      {5, 4, 0x80, 2, 4},        // bit 7 without bit 0: one-key, whatever the channel
      {1, 4, 0x81, 0, 0},        // bit 7 and bit 0: two-key
      {16, 18, 0x81, 63, 15},
      {5, 4, 0x02, 0x88, 4},     // bit 1: the suffix flag
      {1, 99, 0x02, 0x80, 0},
  };
  for (const Case& c : cases) {
    // Each case decodes a full line, with the payload after a +CMT: prefix.
    std::string line = "+CMT: " + PayloadText(PayloadBytes("AB12345", c.channelPlusOne, c.code, {7, 9, 14, 11, 23}, c.flags));
    AlarmRecord alarm{};
    ASSERT_TRUE(DecodeAlarmPayload(line, alarm));
    EXPECT_EQ(alarm[AlarmField::type], c.type) << c.channelPlusOne << "/" << c.code << "/" << c.flags;
    EXPECT_EQ(alarm[AlarmField::channel], c.channel);
  }
}

TEST(AlarmPayload, FieldsLengthsAndQuotes) {
  // Thirty-eight hex digits make 19 bytes. The record is first filled with 0xEE so the checks show
  // which bytes decoding writes: the whole 24-byte id field, padded with zeros, then bytes 24 to
  // 29, a zero followed by the five date bytes given.
  const std::string payload = PayloadHex(PayloadBytes("AB12345", 1, 4, {7, 9, 14, 11, 23}, 0));
  ASSERT_EQ(payload.size(), 38u);
  AlarmRecord alarm{};
  alarm.fill(0xEE);
  std::string line = "X\"junk\"" + payload + "\"";
  ASSERT_TRUE(DecodeAlarmPayload(line, alarm));
  EXPECT_EQ(AlarmSiteId(alarm), "AB12345");
  EXPECT_EQ(alarm[7], 0);
  EXPECT_EQ(alarm[8], 0);
  EXPECT_EQ(alarm[23], 0) << "the whole id field is written";
  EXPECT_EQ(std::vector<int>(alarm.begin() + 24, alarm.begin() + 30), (std::vector<int>{0, 7, 9, 14, 11, 23}));

  struct Case {
    std::string line;
    bool decoded;
  };
  // Only byte 0 is checked to show that a failing line leaves the record as it was. Thirty-seven
  // digits are too few, and the &QUOT; form counts as a quote.
  const Case cases[] = {
      {"\"" + payload.substr(0, 37) + "\"", false},
      {"\"" + payload + "F\"", true},     // 39 digits: 19 bytes, the last digit ignored
      {payload + "\"", false},            // one quote
      {"\"" + payload, false},
      {"", false},
      {"\"\"", false},
      {"&QUOT;" + payload + "&QUOT;", true},
      {"\"" + payload + "\" then \"short\"", false},  // the last two quotes count
  };
  for (const Case& c : cases) {
    AlarmRecord untouched{};
    untouched.fill(0x5A);
    std::string copy = c.line;
    EXPECT_EQ(DecodeAlarmPayload(copy, untouched), c.decoded) << c.line;
    if (!c.decoded) {
      EXPECT_EQ(untouched[0], 0x5A);
    }
  }
  // Decoding rewrites each &QUOT; in the caller's string to a quote, even when the line holds no
  // payload.
  std::string escaped = "A&QUOT;B&QUOT;&QUOT;C";
  AlarmRecord a{};
  DecodeAlarmPayload(escaped, a);
  EXPECT_EQ(escaped, "A\"B\"\"C") << "the line is changed in place";
  // Thirty-eight G characters have the right length but are not hex digits. The decode fails and
  // sets the optional notHex flag.
  std::string nonHex = "\"" + std::string(38, 'G') + "\"";
  bool notHex = false;
  EXPECT_FALSE(DecodeAlarmPayload(nonHex, a, &notHex)) << "a character that is no hex digit makes no alarm of noise";
  EXPECT_TRUE(notHex);
}

TEST(StoredMessage, TextLengthIsClampedToItsFieldAndTheTextGivesTheTime) {
  // The leading 16:42 of the text sets stamp bytes 2 and 1, while the payload's day byte stays. A
  // negative length gives no text and no alarm. A length of 30000 stops at the text's NUL, and
  // once that is overwritten it stops at the record's end, 161 bytes from the text's start at byte
  // 59. A length of 20 cuts the payload short, and a 40-byte record has no text.
  const std::string payload = PayloadText(PayloadBytes("AB12345", 1, 4, {7, 9, 14, 11, 23}, 0));
  AlarmRecord alarm{};
  ASSERT_TRUE(DecodeMessageRecord(MessageRecord("+447700900123", "16:42 " + payload), alarm));
  EXPECT_EQ(alarm[AlarmField::stamp + 2], 16);
  EXPECT_EQ(alarm[AlarmField::stamp + 1], 42);
  EXPECT_EQ(alarm[AlarmField::stamp + 3], 14) << "the payload's date stays";

  auto negative = MessageRecord("1", "16:42 " + payload);
  WriteI16(negative, StoredMessageField::textLength, -5);
  EXPECT_FALSE(DecodeMessageRecord(negative, alarm));
  EXPECT_EQ(StoredMessageText(negative), "");

  auto tooLong = MessageRecord("1", "16:42 " + payload);
  WriteI16(tooLong, StoredMessageField::textLength, 30000);
  EXPECT_EQ(StoredMessageText(tooLong).size(), 6 + payload.size()) << "stops at the text's NUL";
  std::fill(tooLong.begin() + 59, tooLong.end(), 'x');
  EXPECT_EQ(StoredMessageText(tooLong).size(), 161u) << "never past the record";

  auto cut = MessageRecord("1", "16:42 " + payload);
  WriteI16(cut, StoredMessageField::textLength, 20);
  EXPECT_FALSE(DecodeMessageRecord(cut, alarm)) << "the length cuts the payload";
  EXPECT_EQ(StoredMessageSender(MessageRecord("+447700900123", "x")), "+447700900123");
  std::vector<std::uint8_t> shortRecord(40, 'a');
  EXPECT_EQ(StoredMessageText(shortRecord), "");
  EXPECT_FALSE(DecodeMessageRecord(shortRecord, alarm));
}

TEST(DecodedType, CodesAreRemappedAndTheFlagKept) {
  // Types 4 to 7 rotate (4 gives 7, 5 gives 4, 6 gives 5, 7 gives 6), the others up to 71 stay as
  // they are, and higher values give 0. Bit 7 is kept apart, so 0x84 gives 0x87, and 0xC8, which
  // is 72 with the flag, gives 0x80.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 7}, {5, 4}, {6, 5}, {7, 6}, {8, 8},
                                       {71, 71}, {72, 0}, {127, 0}, {0x84, 0x87}, {0x80, 0x80}, {0xC8, 0x80}};
  for (auto [in, out] : cases) EXPECT_EQ(RemapDecodedType(static_cast<std::uint8_t>(in)), out) << in;
}

}  // namespace
}  // namespace korv
