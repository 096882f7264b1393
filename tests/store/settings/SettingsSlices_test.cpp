/*
 * Checks the table kSaveOrder, which splits the settings record into tagged slices, against the
 * record itself. It checks that the slices stay inside the record and never overlap, and that only
 * the bytes in kUncoveredBytes go uncovered. It also checks that the tags come in a fixed order,
 * that named fields fall inside the slice of their tag, and that the slices FindOldSlice gives for
 * old tags sit at fixed steps.
 */
#include "store/settings/SettingsSlices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace korv {
namespace {

TEST(SettingsSlices, CoverEveryByteOnceExceptTheEightUncovered) {
  // Counts, for each byte of the record, how many slices hold it; a byte that two slices share
  // shows as 2 in the check below.
  std::vector<int> cover(kSettingsRecordSize, 0);
  std::size_t total = 0;
  for (const SettingsSlice& s : kSaveOrder) {
    ASSERT_LE(s.offset + s.size, kSettingsRecordSize) << int(s.tag);
    for (std::size_t i = s.offset; i < s.offset + s.size; ++i) ++cover[i];
    total += s.size;
  }
  std::vector<std::size_t> uncovered;
  for (std::size_t i = 0; i < cover.size(); ++i) {
    EXPECT_LE(cover[i], 1) << "byte " << i;
    if (cover[i] == 0) uncovered.push_back(i);
  }
  EXPECT_EQ(uncovered, std::vector<std::size_t>(kUncoveredBytes.begin(), kUncoveredBytes.end()));
  // The slice sizes plus the eight uncovered bytes must add up to this fixed total, so a change in
  // any slice's size also shows here.
  EXPECT_EQ(total + 8, 84604u);
}

TEST(SettingsSlices, SaveOrderIsTheSuitesOrderOf108DistinctTags) {
  std::vector<int> tags;
  for (const SettingsSlice& s : kSaveOrder) tags.push_back(s.tag);
  std::vector<int> expected = {0,  1,  2,  18, 19, 20, 21, 23, 22, 26, 31, 32, 33, 34, 35,
                               36, 37, 38, 39, 40, 42, 43, 44, 46, 47, 50, 49, 51, 52, 53,
                               54, 55, 56, 57, 58, 59, 61, 62, 63, 64, 65, 66, 67, 68};
  for (int t = 69; t <= 132; ++t) expected.push_back(t);
  EXPECT_EQ(tags, expected);
  // The 44 tags listed plus the 64 from 69 to 132 give 108, so the size of the set also proves
  // that no tag repeats.
  EXPECT_EQ(std::set<int>(tags.begin(), tags.end()).size(), 108u);
}

TEST(SettingsSlices, NamedFieldsLieInTheirSlices) {
  struct Case {
    std::uint8_t tag;
    FieldSpec field;
  };
  const Case cases[] = {
      {0, SettingsField::dataFolder},     {37, SettingsField::portTable},
      {38, SettingsField::portRecords},   {47, SettingsField::commsTimeouts},
      {31, SettingsField::dialPrefix},    {55, SettingsField::phoneDigits},
      {63, SettingsField::smtpHost},      {63, SettingsField::smtpPassword},
      {97, SettingsField::secondDataFolder}, {65, SettingsField::exportPrefixChars},
      {40, SettingsField::userDataPath},  {109, SettingsField::smtpPort},
      {119, SettingsField::dstTable},     {114, SettingsField::webApiBaseUrls},
      {111, SettingsField::mapsFolder},   {99, SettingsField::loadedDataFolder},
  };
  for (const Case& c : cases) {
    // The field must start at or after its slice's start and end by the slice's end, so a field
    // that crosses a slice boundary fails here.
    SettingsSlice s = FindSlice(c.tag);
    EXPECT_GE(c.field.offset, s.offset) << int(c.tag);
    EXPECT_LE(c.field.end(), s.offset + s.size) << int(c.tag);
  }
}

TEST(SettingsSlices, OldExportSlicesAimAtTheStartOfTheirBlocks) {
  struct Case {
    std::uint8_t oldTag;
    int block;
  };
  const Case cases[] = {{11, 0}, {12, 2}, {13, 4}, {14, 5}, {15, 7}, {16, 6},
                        {24, 18}, {25, 19}, {41, 9}, {45, 13}, {48, 14}, {60, 16}};
  for (const Case& c : cases) {
    SettingsSlice s = FindOldSlice(c.oldTag);
    // The old slices are 129 bytes each, starting 334 bytes apart from 2726; tag 12 names block 2,
    // so it must start at 2726 + 668 = 3394.
    EXPECT_EQ(s.offset, 2726u + 334u * c.block) << int(c.oldTag);
    EXPECT_EQ(s.size, 129u);
  }
}

}  // namespace
}  // namespace korv
