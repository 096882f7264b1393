/*
 * Checks how a stored site record of an older layout version is turned into the current record.
 * The tests cover the size of each version, the offsets that fields and per-channel blocks move
 * to, values whose type changes, repairs applied along the way, and defaults filling whatever the
 * stored bytes lack. The fixture's Stored builds an old layout's default bytes, which a test then
 * edits; Convert runs the conversion into a heap-allocated current record built from the same
 * settings.
 */
#include "store/sites/SiteRecordLayouts.h"

#include <gtest/gtest.h>

#include "store/files/FixedText.h"
#include "store/support/SiteFixtures.h"

namespace korv {
namespace {

using test::kSiteTestNextMidnight;
using test::TestSiteSettings;

class SiteConversion : public ::testing::Test {
 protected:
  SiteSettings settings = TestSiteSettings();
  std::unique_ptr<SiteRecord> out = std::make_unique<SiteRecord>();

  // The layout found for the version is dereferenced directly, so this helper is called only with
  // versions that have a layout.
  std::vector<std::uint8_t> Stored(int version) {
    return OldSiteRecordDefaults(*FindSiteLayout(version), settings);
  }
  void Convert(const std::vector<std::uint8_t>& stored, int version) {
    ConvertSiteRecord(stored, version, *out, settings);
  }
};

// Version 150 has no layout (see the unknown-version test), yet it reports the current size of
// 12476.
TEST_F(SiteConversion, RecordSizesByVersion) {
  const std::pair<int, std::size_t> sizes[] = {{100, 844},   {120, 1810},  {200, 1820}, {210, 1840},
                                               {220, 3180},  {230, 6144},  {240, 6536}, {250, 6946},
                                               {300, 10996}, {310, 12476}, {150, 12476}};
  for (auto [version, size] : sizes) EXPECT_EQ(SiteRecordSize(version), size) << version;
}

// Version 100 stores 90-byte channel blocks from offset 214, each with its alarm mode at +10.
// Since 214 + 90 × 7 = 844, the record's full size, it holds channels 0 to 6 only. Alarm modes 4
// and 2 give sensor type 1, mode 5 gives type 2, and channels 7 to 15 take the defaults.
TEST_F(SiteConversion, Version100ChannelSensorTypesFollowTheAlarmMode) {
  std::vector<std::uint8_t> v100(844, 0);
  WriteFixedText(v100, 1, 8, "ABCD123");
  WriteFixedText(v100, 74, 31, "0123456789");
  v100[105] = 1;
  v100[214 + 90 * 3 + 10] = 4;
  v100[214 + 90 * 4 + 10] = 5;
  v100[214 + 90 * 5 + 10] = 2;
  Convert(v100, 100);
  EXPECT_EQ(SiteId(*out), "ABCD123");
  EXPECT_EQ(SitePhone1(*out), "0123456789");
  EXPECT_EQ((*out)[SiteField::settingModeFlag], 0);  // cleared by the 230 step
  EXPECT_EQ(SiteSensorType(*out, 3), 1);
  EXPECT_EQ(SiteSensorType(*out, 4), 2);
  EXPECT_EQ(SiteSensorType(*out, 5), 1);
  EXPECT_EQ((*out)[ChannelBlockOffset(3) + ChannelBlock::alarmMode], 4);
  for (int ch = 7; ch < 16; ++ch) {
    EXPECT_EQ(SiteChannelName(*out, ch), "Text 61") << ch;
    EXPECT_EQ(SiteSensorType(*out, ch), 2) << ch;
  }
}

// The phone field is 31 bytes at offset 74. The first record runs without a terminator right up to
// the blocks at 214, yet only 31 characters come back. The second fills all 31 with the terminator
// left optional.
TEST_F(SiteConversion, Version100PhoneFillingItsFieldIsKeptWholeAndBounded) {
  std::vector<std::uint8_t> v100(844, 0);
  std::fill(v100.begin() + 74, v100.begin() + 214, '7');  // no terminator up to the blocks
  Convert(v100, 100);
  EXPECT_EQ(SitePhone1(*out), std::string(31, '7'));

  std::vector<std::uint8_t> full(844, 0);
  WriteFixedText(full, 74, 31, "0123456789012345678901234567891", Terminator::Optional);
  Convert(full, 100);
  EXPECT_EQ(SitePhone1(*out), "0123456789012345678901234567891");
}

// In version 220 the value at 70 is a 32-bit integer and becomes the float 1.0, and the integer at
// 108 arrives at nextMidnight. Channel blocks start at 240. Alarm mode 3 clears byte 16 of its
// block, while channel 6, left at its default mode, keeps its 9.
TEST_F(SiteConversion, Version220IntegerBecomesFloatAndFieldsMoveByFour) {
  std::vector<std::uint8_t> v220 = Stored(220);
  WriteI32(v220, 70, 1);
  WriteFixedText(v220, 74, 31, "555123");
  WriteI32(v220, 108, 12345);
  v220[240 + 90 * 2 + 10] = 3;
  v220[240 + 90 * 2 + 16] = 9;
  v220[240 + 90 * 6 + 16] = 9;
  Convert(v220, 220);
  EXPECT_EQ(ReadF32(*out, 70), 1.0f);
  EXPECT_EQ(SitePhone1(*out), "555123");
  EXPECT_EQ(ReadI32(*out, SiteField::nextMidnight), 12345);
  EXPECT_EQ((*out)[ChannelBlockOffset(2) + 16], 0);  // alarm mode 3: cleared
  EXPECT_EQ((*out)[ChannelBlockOffset(6) + 16], 9);
}

// A set flag with mode 0 becomes mode 2, and the flag itself is cleared.
TEST_F(SiteConversion, Version230ModeFlagBecomesMode2) {
  std::vector<std::uint8_t> v230 = Stored(230);
  v230[SiteField::settingModeFlag] = 1;
  v230[SiteField::settingMode] = 0;
  Convert(v230, 230);
  EXPECT_EQ((*out)[SiteField::settingMode], 2);
  EXPECT_EQ((*out)[SiteField::settingModeFlag], 0);
}

// Version 250 keeps 41-byte channel texts from 6536. Since 6536 + 41 × 10 = 6946, its full size,
// there are ten texts, so texts 10 to 15 come out empty. Text 9 moves to 10340 + 369, the 166-byte
// blocks move from 1876 to 2908, and the byte at 204 + 3 moves to 252 + 3.
TEST_F(SiteConversion, Version250ChannelTextsMoveAndTheRestStayEmpty) {
  std::vector<std::uint8_t> v250 = Stored(250);
  WriteFixedText(v250, 6536 + 41 * 9, 41, "ninth");
  WriteFixedText(v250, 1876 + 166 * 2, 166, "long block");
  WriteFixedText(v250, 3536 + 20, 20, "North");
  v250[204 + 3] = 5;
  Convert(v250, 250);
  EXPECT_EQ(ReadFixedText(*out, 10340 + 369, 41), "ninth");
  for (int ch = 10; ch < 16; ++ch) EXPECT_EQ(SiteChannelText(*out, ch), "") << ch;
  EXPECT_EQ(ReadFixedText(*out, 2908 + 166 * 2, 166), "long block");
  EXPECT_EQ(ReadFixedText(*out, SiteField::siteGroup, 20), "North");
  EXPECT_EQ((*out)[252 + 3], 5);
  EXPECT_EQ((*out)[300], 1);   // the ones array of 250 at 234 moved to 300
  EXPECT_EQ(SiteChannelName(*out, 0), "Text 60");
  EXPECT_EQ(SiteChannelName(*out, 12), "Text 61");
}

// Version 230's last channel, 9, is checked in each array: 32-byte names from 1144, 130-byte
// blocks from 1844 widened to 166 bytes at 2908, and 296-byte blocks from 3184 moved to 5604.
TEST_F(SiteConversion, Version230BlocksReachTheirPlacesIn240AndOn) {
  std::vector<std::uint8_t> v230 = Stored(230);
  WriteFixedText(v230, 1144 + 32 * 9, 30, "last name");
  WriteFixedText(v230, 1844 + 130 * 9, 130, "last long");
  WriteI32(v230, 3184 + 296 * 9 + 100, 4242);
  Convert(v230, 230);
  EXPECT_EQ(SiteChannelName(*out, 9), "last name");
  EXPECT_EQ(ReadFixedText(*out, 2908 + 166 * 9, 166), "last long");
  EXPECT_EQ(ReadI32(*out, 5604 + 296 * 9 + 100), 4242);
}

// Channel blocks (from 210) and names (from 1110, stride 32) move. The 38-byte blocks from 1430 do
// not carry their float at +30: the output holds 1.0, the current default there, not the stored
// 9.0.
TEST_F(SiteConversion, Version200ChannelBlocksMoveButNot38ByteBlocks) {
  std::vector<std::uint8_t> v200 = Stored(200);
  v200[210 + 90 * 1 + 10] = 3;
  WriteFixedText(v200, 1110 + 32 * 1, 30, "flow");
  WriteF32(v200, 1430 + 38 * 1 + 30, 9.0f);
  Convert(v200, 200);
  EXPECT_EQ((*out)[ChannelBlockOffset(1) + ChannelBlock::alarmMode], 3);
  EXPECT_EQ(SiteChannelName(*out, 1), "flow");
  EXPECT_EQ(ReadF32(*out, 2300 + 38 + 30), 1.0f);
}

// Only 60 of version 300's bytes are present. Id and logger type come from them; channel names,
// nextMidnight and setting mode come from the layout defaults.
TEST_F(SiteConversion, ShortStoredRecordKeepsTheLayoutDefaults) {
  std::vector<std::uint8_t> v300(60, 0);
  WriteFixedText(v300, 1, 8, "SHORT01");
  v300[SiteField::loggerType] = 49;
  Convert(v300, 300);
  EXPECT_EQ(SiteId(*out), "SHORT01");
  EXPECT_EQ(SiteChannelName(*out, 0), "Text 60");
  EXPECT_EQ(ReadI32(*out, SiteField::nextMidnight), kSiteTestNextMidnight);
  EXPECT_EQ((*out)[SiteField::settingMode], 1);
}

// For a version without a layout the stored bytes are ignored. The result equals the defaults
// after normalisation.
TEST_F(SiteConversion, UnknownVersionGivesTheDefaultRecord) {
  auto expected = std::make_unique<SiteRecord>();
  SetSiteRecordDefaults(*expected, settings);
  NormaliseSiteRecord(*expected, settings);
  std::vector<std::uint8_t> junk(12476, 0x5A);
  Convert(junk, 150);
  EXPECT_EQ(*out, *expected);
}

// At the current version Convert writes nothing, so the 0x33 fill survives at both ends of the
// record.
TEST_F(SiteConversion, CurrentVersionLeavesTheRecordAlone) {
  out->fill(0x33);
  std::vector<std::uint8_t> junk(12476, 0);
  Convert(junk, 310);
  EXPECT_EQ((*out)[0], 0x33);
  EXPECT_EQ((*out)[12475], 0x33);
}

// Each old layout's defaults sit at that layout's own offsets. Version 210 has nextMidnight at
// 108, 86400 at 112 and 0.0 at 74. Version 230 has 1.0 at 74 and "Group" at 3164, while version
// 300 has its first channel's alarm mode at 348 + 10.
TEST_F(SiteConversion, OldDefaultRecordsSetTheirOwnPlaces) {
  std::vector<std::uint8_t> v210 = Stored(210);
  EXPECT_EQ(ReadI32(v210, 108), kSiteTestNextMidnight);
  EXPECT_EQ(ReadI32(v210, 112), 86400);
  EXPECT_EQ(v210[210], 1);
  EXPECT_EQ(v210[239], 1);
  EXPECT_EQ(ReadF32(v210, 74), 0.0f);
  std::vector<std::uint8_t> v230 = Stored(230);
  EXPECT_EQ(ReadF32(v230, 74), 1.0f);
  EXPECT_EQ(v230[214], 1);
  EXPECT_EQ(ReadFixedText(v230, 3164, 20), "Group");
  std::vector<std::uint8_t> v120 = Stored(120);
  EXPECT_EQ(v120[210 + 10], 0);
  EXPECT_EQ(ReadFixedText(v120, 1110, 30), "Text 61");
  std::vector<std::uint8_t> v300 = Stored(300);
  EXPECT_EQ(v300[348 + 10], 2);
  EXPECT_EQ(SiteChannelName(v300, 0), "Text 60");
  EXPECT_EQ(v300[315], 1);
}

}  // namespace
}  // namespace korv
