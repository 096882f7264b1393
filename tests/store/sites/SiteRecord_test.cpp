/*
 * Checks the current site record: the built-in defaults taken from the settings, forward-rule
 * slots, a defaults file read over the built-in record, the repairs NormaliseSiteRecord makes, and
 * how ResetChannelAlarm repairs a channel block for each alarm mode. Most tests first fill a
 * heap-allocated record with SetSiteRecordDefaults, so each repair is seen against known values.
 */
#include "store/sites/SiteRecord.h"

#include <gtest/gtest.h>

#include "store/files/FixedText.h"
#include "store/files/TaggedFile.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"

namespace korv {
namespace {

using test::kSiteTestNextMidnight;
using test::ScratchFolder;
using test::TestSiteSettings;

TEST(SiteRecordDefaults, FillTheNamedFieldsFromTheSettings) {
  SiteSettings s = TestSiteSettings();
  s.defaultLoggerType = 12;
  s.defaultSettingIndex = 3;
  s.exportPrefixChars = {'X', 'Y'};
  auto rec = std::make_unique<SiteRecord>();
  SetSiteRecordDefaults(*rec, s);
  const SiteRecord& r = *rec;
  EXPECT_EQ(r[SiteField::loggerType], 12);
  // The id field is seven spaces followed by a zero byte at offset 7.
  EXPECT_EQ(SiteId(r), "       ");
  EXPECT_EQ(r[SiteField::id + 7], 0);
  EXPECT_EQ(r[SiteField::settingIndex], 3);
  EXPECT_EQ(r[SiteField::settingMode], 1);
  EXPECT_EQ(ReadI32(r, 62), 1);
  EXPECT_EQ(ReadI32(r, 66), 1);
  EXPECT_EQ(ReadF32(r, 70), 0.0f);
  EXPECT_EQ(ReadF32(r, 74), 1.0f);
  EXPECT_EQ(ReadI32(r, SiteField::nextMidnight), kSiteTestNextMidnight);
  EXPECT_EQ(ReadI32(r, SiteField::dayLength), 86400);
  EXPECT_EQ(r[300], 1);
  EXPECT_EQ(r[315], 1);
  EXPECT_EQ(r[252], 0);
  EXPECT_EQ(SiteChannelName(r, 0), "Text 60");
  EXPECT_EQ(SiteSensorType(r, 0), 1);
  EXPECT_EQ(SiteChannelName(r, 15), "Text 61");
  EXPECT_EQ(SiteSensorType(r, 15), 2);
  EXPECT_EQ(r[ChannelBlockOffset(0) + ChannelBlock::alarmMode], 2);
  EXPECT_FLOAT_EQ(ReadF32(r, ChannelBlockOffset(0) + ChannelBlock::step), 0.1f);
  EXPECT_EQ(r[ChannelBlockOffset(5) + ChannelBlock::alarmMode], 0);
  EXPECT_EQ(ReadF32(r, ChannelBlockOffset(5) + ChannelBlock::step), 1.0f);
  EXPECT_EQ(ReadI32(r, ChannelBlockOffset(5) + 62), 1);
  EXPECT_EQ(ReadF32(r, 2300 + 38 * 7 + 30), 1.0f);
  EXPECT_EQ(ReadFixedText(r, SiteField::siteGroup, 20), "Group");
  // Of the 296-byte blocks from 5604, only the first is given 7200 and 10800; the second stays
  // zero.
  EXPECT_EQ(ReadI32(r, 5604 + 252), 7200);
  EXPECT_EQ(ReadI32(r, 5604 + 256), 10800);
  EXPECT_EQ(ReadI32(r, 5604 + 296 + 252), 0);
  EXPECT_EQ(ReadI16(r, 11578), 1);
  EXPECT_EQ(ReadI16(r, 11580), 1);
  EXPECT_EQ(r[12322], 'X');
  EXPECT_EQ(r[12323], 'Y');
  EXPECT_EQ(ReadI32(r, 12332), 86400);
  EXPECT_EQ(ReadI32(r, 12404), 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[12457]), 3), "000");
  EXPECT_EQ(ReadF32(r, SiteField::scaleValue), 100.0f);
  EXPECT_EQ(r[12470], '0');
  EXPECT_EQ(r[12471], '1');
}

// The text hook returns 40 characters, and the stored channel name is cut to 29.
TEST(SiteRecordDefaults, ChannelNamesKeepTwentyNineCharacters) {
  SiteSettings s = TestSiteSettings();
  s.text = [](int) { return std::string(40, 'n'); };
  auto rec = std::make_unique<SiteRecord>();
  SetSiteRecordDefaults(*rec, s);
  EXPECT_EQ(SiteChannelName(*rec, 3), std::string(29, 'n'));
}

// Forward rules are 24-byte slots from 10996: a flag byte at +0, a 16-bit number at +2, and bytes
// at +4, +5 and +6. Only indexes 0 to 19 are written; 20 and -1 leave the record byte-for-byte
// unchanged and read back as an empty rule.
TEST(SiteForwardRules, StoredAtTheirOffsetsAndReadWithExactFlags) {
  auto rec = std::make_unique<SiteRecord>();
  SetSiteRecordDefaults(*rec, TestSiteSettings());
  SetSiteForwardRule(*rec, 19, {true, 199, false, 2, true});
  const std::size_t at = 10996 + 24 * 19;
  EXPECT_EQ((*rec)[at], 1);
  EXPECT_EQ(ReadI16(*rec, at + 2), 199);
  EXPECT_EQ((*rec)[at + 4], 0);
  EXPECT_EQ((*rec)[at + 5], 2);
  EXPECT_EQ((*rec)[at + 6], 1);
  EXPECT_EQ(GetSiteForwardRule(*rec, 19), (SiteForwardRule{true, 199, false, 2, true}));
  EXPECT_EQ(GetSiteForwardRule(*rec, 0), SiteForwardRule{});
  (*rec)[at] = 2;  // only exactly 1 counts
  EXPECT_FALSE(GetSiteForwardRule(*rec, 19).sms);
  SiteRecord before = *rec;
  SetSiteForwardRule(*rec, 20, {true, 1, true, 1, true});
  SetSiteForwardRule(*rec, -1, {true, 1, true, 1, true});
  EXPECT_EQ(*rec, before);
  EXPECT_EQ(GetSiteForwardRule(*rec, 20), SiteForwardRule{});
}

// The file is written as two linked 'p' items, and the first holds only 20 bytes. Those bytes
// overlay the start of the built-in record, so byte 0 and the description come from the file while
// the scale value beyond them keeps its default of 100.
TEST(SiteRecordDefaults, DefaultsFileIsReadOverTheBuiltInRecord) {
  ScratchFolder dir;
  SiteSettings s = TestSiteSettings({}, dir.Path());
  std::array<std::uint8_t, 20> shortRecord{};
  shortRecord[0] = 77;
  WriteFixedText(shortRecord, SiteField::description, 11, "from file");
  std::array<std::uint8_t, 100> second{};
  TaggedItem b{'p', 1, second.data(), 1, 100, 0, nullptr};
  TaggedItem a{'p', 0, shortRecord.data(), 1, 20, 0, &b};
  ASSERT_TRUE(WriteTaggedRecords(dir / "defloctn.cfg", &a, 0));

  auto rec = std::make_unique<SiteRecord>();
  LoadDefaultSiteRecord(*rec, s);
  EXPECT_EQ((*rec)[0], 77);
  EXPECT_EQ(SiteDescription(*rec), "from file");
  EXPECT_EQ(ReadF32(*rec, SiteField::scaleValue), 100.0f);  // past the stored bytes
}

// Reading into the same record a second time, after the file has been damaged, must still give the
// built-in record. The load does not leave earlier contents in place.
TEST(SiteRecordDefaults, MissingOrDamagedDefaultsFileKeepsTheBuiltInRecord) {
  ScratchFolder dir;
  SiteSettings s = TestSiteSettings({}, dir.Path());
  auto built = std::make_unique<SiteRecord>();
  SetSiteRecordDefaults(*built, s);
  auto rec = std::make_unique<SiteRecord>();
  LoadDefaultSiteRecord(*rec, s);
  EXPECT_EQ(*rec, *built);
  dir.Write("defloctn.cfg", "garbage that is no tagged file");
  LoadDefaultSiteRecord(*rec, s);
  EXPECT_EQ(*rec, *built);
}

// Each test starts from a freshly defaulted record; the scale mode can be changed per case before
// normalising.
class SiteNormalisation : public ::testing::Test {
 protected:
  SiteSettings settings = TestSiteSettings();
  std::unique_ptr<SiteRecord> rec = std::make_unique<SiteRecord>();
  void SetUp() override { SetSiteRecordDefaults(*rec, settings); }
};

// A zero scale value takes the factor for the scale mode: modes 1 and 2 give 4, while modes 0 and
// 3 give 100. A nonzero value such as 7.5 is kept.
TEST_F(SiteNormalisation, ScaleValueOfZeroTakesTheScaleFactor) {
  struct Case {
    std::int8_t scaleMode;
    float expected;
  } cases[] = {{0, 100.0f}, {1, 4.0f}, {2, 4.0f}, {3, 100.0f}};
  for (const Case& c : cases) {
    settings.scaleMode = c.scaleMode;
    WriteF32(*rec, SiteField::scaleValue, 0.0f);
    NormaliseSiteRecord(*rec, settings);
    EXPECT_EQ(ReadF32(*rec, SiteField::scaleValue), c.expected) << int(c.scaleMode);
  }
  WriteF32(*rec, SiteField::scaleValue, 7.5f);
  NormaliseSiteRecord(*rec, settings);
  EXPECT_EQ(ReadF32(*rec, SiteField::scaleValue), 7.5f);
}

// Forty-one 'x' bytes fill the text with no terminator; after normalising, the text reads back as
// 40 characters.
TEST_F(SiteNormalisation, ChannelTextsEndAtFortyCharacters) {
  std::fill_n(rec->begin() + ChannelTextOffset(4), 41, 'x');
  NormaliseSiteRecord(*rec, settings);
  EXPECT_EQ(SiteChannelText(*rec, 4), std::string(40, 'x'));
}

// The 16-bit counts at 11578 and 11580 are raised to 1 when below 1, and a count of 9 is kept.
// Zeroed marker bytes are restored to '0' and '1'.
TEST_F(SiteNormalisation, CountsAndMarkerCharactersAreRepaired) {
  WriteI16(*rec, 11578, 0);
  WriteI16(*rec, 11580, -4);
  (*rec)[12470] = 0;
  (*rec)[12471] = 0;
  NormaliseSiteRecord(*rec, settings);
  EXPECT_EQ(ReadI16(*rec, 11578), 1);
  EXPECT_EQ(ReadI16(*rec, 11580), 1);
  EXPECT_EQ((*rec)[12470], '0');
  EXPECT_EQ((*rec)[12471], '1');
  WriteI16(*rec, 11578, 9);
  NormaliseSiteRecord(*rec, settings);
  EXPECT_EQ(ReadI16(*rec, 11578), 9);
}

TEST_F(SiteNormalisation, SettingIndexIsCheckedAgainstTheLoggerType) {
  // Logger type 49, mode 1 (mask 1): index 0 is allowed (0x21), so it stays.
  (*rec)[SiteField::loggerType] = 49;
  (*rec)[SiteField::settingMode] = 1;
  (*rec)[SiteField::settingIndex] = 0;
  NormaliseSiteRecord(*rec, settings);
  EXPECT_EQ((*rec)[SiteField::settingIndex], 0);
  // Mode 2 (mask 4) is not allowed at index 0 (0x21): the last index whose search mask holds
  // it is 3.
  (*rec)[SiteField::settingMode] = 2;
  NormaliseSiteRecord(*rec, settings);
  EXPECT_EQ((*rec)[SiteField::settingIndex], 3);
}

// Indexes 10, 60 and 127 lie outside the table, and each is replaced by the result of the search.
TEST_F(SiteNormalisation, SettingIndexOutsideTheTableGoesToTheSearch) {
  (*rec)[SiteField::loggerType] = 49;
  (*rec)[SiteField::settingMode] = 1;
  for (std::uint8_t stored : {10, 60, 127}) {
    (*rec)[SiteField::settingIndex] = stored;
    NormaliseSiteRecord(*rec, settings);
    EXPECT_EQ((*rec)[SiteField::settingIndex], 4) << int(stored);  // search mask 0x21 at index 4
  }
}

// Offsets are within one 90-byte channel block: bytes holds the values set before the reset,
// expect the values checked after it.
struct AlarmCase {
  const char* what;
  std::int8_t mode;
  std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // set before
  std::vector<std::pair<std::size_t, std::uint8_t>> expect;
};

// Each mode owns one group of bytes with an on-flag: 80 for mode 1, 58 and 62 for modes 3 and 4,
// 62 for modes 0 and 2. With the flag at 1 the group is kept. Otherwise the flags are set to 1 and
// the group's other bytes are zeroed. In mode 3 with 58 sound but 62 off, 62 is set, only 68 is
// cleared, and 63 and 67 stay.
TEST(ResetChannelAlarm, RepairsTheAlarmGroupOfEachMode) {
  const AlarmCase cases[] = {
      {"mode 1 sound", 1, {{80, 1}, {89, 4}, {85, 9}}, {{85, 9}, {80, 1}}},
      {"mode 1 broken", 1, {{80, 2}, {85, 9}, {86, 9}, {87, 9}, {88, 9}, {84, 9}, {89, 9}, {78, 9}},
       {{80, 1}, {81, 0}, {85, 0}, {86, 0}, {87, 0}, {88, 0}, {84, 0}, {89, 0}, {78, 0}}},
      {"mode 3 sound but 62 off", 3, {{58, 1}, {67, 2}, {62, 0}, {68, 7}, {63, 5}},
       {{62, 1}, {68, 0}, {63, 5}, {67, 2}}},
      {"mode 4 broken", 4, {{58, 0}, {67, 9}, {63, 5}, {66, 5}, {68, 7}, {56, 3}},
       {{58, 1}, {62, 1}, {63, 0}, {66, 0}, {67, 0}, {68, 0}, {56, 0}}},
      {"mode 0 sound", 0, {{62, 1}, {71, 3}, {66, 8}}, {{66, 8}, {71, 3}}},
      {"mode 2 broken", 2, {{62, 0}, {66, 8}, {67, 8}, {70, 8}, {71, 8}, {60, 8}},
       {{62, 1}, {66, 0}, {67, 0}, {70, 0}, {71, 0}, {60, 0}}},
  };
  for (const AlarmCase& c : cases) {
    // Every case starts from a zeroed block, so only the listed bytes differ.
    std::array<std::uint8_t, 90> block{};
    block[ChannelBlock::alarmMode] = static_cast<std::uint8_t>(c.mode);
    for (auto [at, v] : c.bytes) block[at] = v;
    ResetChannelAlarm(block);
    for (auto [at, v] : c.expect) EXPECT_EQ(block[at], v) << c.what << " byte " << at;
  }
}

}  // namespace
}  // namespace korv
