/*
 * Checks the channel type table against literal expected values: selected rows and masks, the byte
 * form of one row, the fall back to row 0 for unknown logger types, the mode check with its mask
 * search, and the icon indexes for set and clear states. Each case states the exact numbers the
 * table must give, so any edit to a row shows up as a failed expectation here.
 */
#include "store/tables/ChannelTypeTable.h"

#include <gtest/gtest.h>

#include <set>

namespace korv {
namespace {

using Masks = std::array<std::uint16_t, kChannelSettingCount>;

TEST(ChannelTypeTable, RowsAsTheSuiteHasThem) {
  EXPECT_EQ(ChannelTypeTable[0].loggerType, 255);
  EXPECT_EQ(ChannelTypeTable[0].iconClass, 24);
  EXPECT_EQ(ChannelTypeTable[0].search, (Masks{0, 0, 0, 4, 0x3B, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ChannelTypeTable[34].loggerType, 10);
  EXPECT_EQ(ChannelTypeTable[34].allowed, (Masks{0x21, 0x21, 0x63, 0x21, 0x23, 0x23, 0x21, 0x21, 0x21, 0x21}));
  EXPECT_EQ(ChannelTypeTable[34].search, (Masks{0, 0, 0x42, 0, 0, 0x21, 0, 0, 0, 0}));
  EXPECT_EQ(ChannelTypeTable[36].allowed, (Masks{0, 0, 0, 0, 1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(ChannelTypeTable[47].allowed, (Masks{0, 0, 0, 0x27, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ChannelTypeTable[67].loggerType, 168);
  EXPECT_EQ(ChannelTypeTable[67].iconClass, 29);
  std::set<int> codes;
  for (const ChannelType& row : ChannelTypeTable) codes.insert(row.loggerType);
  // The set keeps only distinct loggerType values, so a code that appears twice leaves it smaller
  // than kChannelTypeCount.
  EXPECT_EQ(codes.size(), static_cast<std::size_t>(kChannelTypeCount)) << "every code once";
}

TEST(ChannelTypeTable, RowBytesFollowTheStoredLayout) {
  // ChannelTypeRow takes a logger type, not a row index: type 1 selects its row, just as type 49
  // selects row 1 below.
  auto bytes = ChannelTypeRowBytes(ChannelTypeRow(1));  // row 12
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[5], 3);
  EXPECT_EQ(bytes[6], 0x2F);  // OR of the allowed masks
  EXPECT_EQ(bytes[7], 0);
  EXPECT_EQ(bytes[8], 0x2B);
  EXPECT_EQ(bytes[14], 0x2D);
  EXPECT_EQ(bytes[28], 2);
  EXPECT_EQ(bytes[36], 0x29);
  EXPECT_EQ(bytes[47], 0);
}

TEST(ChannelTypeTable, UnknownTypeUsesRowZero) {
  // Addresses are compared, so the lookup must answer a reference into the table itself. Type 200
  // has no row, while 255 is row 0's own code; both arrive at row 0.
  EXPECT_EQ(&ChannelTypeRow(200), &ChannelTypeTable[0]);
  EXPECT_EQ(&ChannelTypeRow(255), &ChannelTypeTable[0]);
  EXPECT_EQ(&ChannelTypeRow(49), &ChannelTypeTable[1]);
}

TEST(ChannelTypeTable, CheckChannelMode) {
  struct Case {
    // index is passed in, result is the index returned, and mask is what the function writes into
    // its mask argument.
    int index, loggerType, mode, flag, result, mask;
  } cases[] = {
      {0, 1, 0, 0, 0, 2},     // allowed where it is
      {1, 1, 0, 0, 0, 2},     // not allowed at 1: the last search index holding 2
      {1, 1, 0, 1, 1, 8},     // mode 0 with its flag is mask 8
      {5, 1, 2, 0, 3, 4},
      {4, 200, 1, 0, 4, 1},   // unknown type: row 0
      {0, 200, 1, 0, 4, 1},
      {2, 1, 7, 0, 2, 256},   // found nowhere: unchanged
      {-1, 1, 7, 0, -1, 256},
      {-1, 1, 1, 0, 4, 1},    // no index yet: searched
      {12, 1, 1, 0, 4, 1},    // an index past the table is never allowed
      {3, 1, 99, 0, 3, 1},    // other modes are mask 1
      {8, 73, 7, 0, 8, 256},
      {0, 10, 6, 0, 0, 128},  // none of the search masks of type 10 holds 128
  };
  for (const Case& c : cases) {
    // The mask is reset for each case, so a value left by an earlier case cannot pass the mask
    // check.
    std::uint16_t mask = 0;
    // The index goes through int8_t, so -1 stays negative and means "no index yet"; e.g. {-1, 1,
    // 1, 0}: mode 1 gives mask 1, and the search returns 4.
    EXPECT_EQ(CheckChannelMode(static_cast<std::int8_t>(c.index), mask, static_cast<std::uint8_t>(c.loggerType),
                               static_cast<std::uint8_t>(c.mode), static_cast<std::uint8_t>(c.flag)),
              c.result)
        << "index " << c.index << " type " << c.loggerType << " mode " << c.mode;
    EXPECT_EQ(mask, c.mask) << "mode " << c.mode;
  }
}

TEST(ChannelTypeTable, ChannelIconIndex) {
  struct Case {
    int loggerType, set, clear;
  } cases[] = {
      {255, 67, 67}, {200, 67, 67},  {49, 5, 32},    {8, 6, 33},    {4, 7, 34},     {1, 0, 35},
      {51, 1, 36},   {56, 4, 37},    {3, 2, 38},     {50, 3, 39},   {58, 8, 40},    {55, 13, 45},
      {146, 15, 46}, {144, 14, 47}, {145, 16, 48}, {96, 17, 49}, {81, 76, 78},  {60, 69, 70},
      {63, 71, 72},  {82, 77, 79},   {83, 107, 108}, {67, 109, 110}, {69, 109, 110}, {68, 134, 135},
      {70, 144, 145}, {72, 146, 147}, {160, 23, 105}, {73, 23, 105},
  };
  for (const Case& c : cases) {
    // Each type is tried with 1 and with 0. Unknown 200 answers the same pair as 255, and some
    // types share a pair, such as 67 and 69, or 160 and 73.
    EXPECT_EQ(ChannelIconIndex(static_cast<std::uint8_t>(c.loggerType), 1), c.set) << c.loggerType;
    EXPECT_EQ(ChannelIconIndex(static_cast<std::uint8_t>(c.loggerType), 0), c.clear) << c.loggerType;
  }
}

}  // namespace
}  // namespace korv
