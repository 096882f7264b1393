#include "app/core/AlarmKeyIndex.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/core/AlarmRecord.h"
#include "app/core/WorkCrew.h"
#include "app/support/AlarmStoreBytes.h"
#include "store/files/PathLookup.h"

namespace korv {
namespace {

using test::Alarm;
using test::StampBytes;

// Alarms whose keys repeat both close together and far apart, and whose ids differ only in the
// case of a letter; some differ from a repeat only in what the key leaves out.
AlarmRecord Mixed(std::size_t i) {
  static const char* kIds[] = {"_ABC001", "_abc001", "_XYZ001", "_AbC001", "_NOP001", "_xyz001", "_QRS001"};
  const StampBytes stamp{static_cast<std::uint8_t>(i / 11 % 3), 0, 10, static_cast<std::uint8_t>(1 + i / 33 % 5), 11,
                         23};
  AlarmRecord a = Alarm(kIds[i % 7], stamp, static_cast<std::uint8_t>(1 + i % 2), static_cast<std::uint8_t>(i % 3),
                        static_cast<std::uint8_t>(i % 5 == 0), static_cast<std::uint8_t>(i % 4 == 0));
  a[AlarmField::siteIdSize - 1] = static_cast<std::uint8_t>(i);  // stale bytes after the id count for nothing
  return a;
}

// The key of a duplicate as the list's plain pass compares it.
bool SameKeyByPass(const AlarmRecord& a, const AlarmRecord& b) {
  return EqualsNoCase(AlarmSiteId(a), AlarmSiteId(b)) &&
         std::equal(a.begin() + AlarmField::stamp, a.begin() + AlarmField::fromMessage, b.begin() + AlarmField::stamp);
}

std::optional<std::size_t> FirstByPass(const std::vector<AlarmRecord>& alarms, std::size_t end, const AlarmRecord& a) {
  for (std::size_t i = 0; i < end; ++i) {
    if (SameKeyByPass(alarms[i], a)) return i;
  }
  return std::nullopt;
}

struct RangeCase {
  const char* name;
  std::size_t addedOneByOne;  // positions added before the range
  std::size_t rangeLength;
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

// Around the sixteen positions the range looks ahead, on an empty and on a filled index.
const RangeCase kRangeCases[] = {
    {"NothingInRange", 5, 0},      {"OnePosition", 0, 1},         {"FifteenPositions", 0, 15},
    {"SixteenPositions", 0, 16},   {"SeventeenPositions", 0, 17}, {"ThreeHundredPositions", 0, 300},
    {"FifteenAfterOthers", 40, 15}, {"SeventeenAfterOthers", 40, 17}, {"ManyAfterOthers", 40, 5000},
};

class AlarmKeyIndexRangeTest : public ::testing::TestWithParam<RangeCase> {
 protected:
  std::vector<AlarmRecord> alarms;
  ConstBytes At(std::size_t i) const { return alarms[i]; }
};

// A load adds a range, or its hashes part by part side by side, where appends add one at a time:
// each answers the first position of each key, as a pass from the head of the list would, and
// goes on doing so as alarms are added after.
TEST_P(AlarmKeyIndexRangeTest, RangeAnswersAsAddingOneByOneAndAsAPass) {
  const RangeCase& c = GetParam();
  const std::size_t end = c.addedOneByOne + c.rangeLength;
  const std::size_t later = 30;  // appended one by one after the range
  for (std::size_t i = 0; i < end + later; ++i) alarms.push_back(Mixed(i));
  CAlarmKeyIndex oneByOne([this](std::size_t i) { return At(i); });
  CAlarmKeyIndex ranged([this](std::size_t i) { return At(i); });
  for (std::size_t i = 0; i < end; ++i) oneByOne.Add(i);
  for (std::size_t i = 0; i < c.addedOneByOne; ++i) ranged.Add(i);
  ranged.AddRange(c.addedOneByOne, end);
  // As a load adds them: hashed first, then the parts on three threads side by side.
  CAlarmKeyIndex byParts([this](std::size_t i) { return At(i); });
  for (std::size_t i = 0; i < c.addedOneByOne; ++i) byParts.Add(i);
  std::vector<std::uint32_t> hashes;
  for (std::size_t i = c.addedOneByOne; i < end; ++i) hashes.push_back(byParts.KeyHash(alarms[i]));
  CWorkCrew crew(3);
  crew.Run([&](unsigned worker) {
    for (unsigned part = worker; part < CAlarmKeyIndex::kParts; part += crew.Size()) {
      byParts.AddHashed(part, c.addedOneByOne, hashes);
    }
  });

  auto expectAsAPass = [&](std::size_t indexed, const char* when) {
    ASSERT_EQ(ranged.Size(), oneByOne.Size()) << when;
    ASSERT_EQ(byParts.Size(), oneByOne.Size()) << when;
    for (std::size_t probe = 0; probe < indexed + 40; ++probe) {
      const AlarmRecord alarm = Mixed(probe);  // those past the indexed ones are looked for too
      const std::optional<std::size_t> expected = FirstByPass(alarms, indexed, alarm);
      ASSERT_EQ(oneByOne.Find(alarm), expected) << when << ", probe " << probe;
      ASSERT_EQ(ranged.Find(alarm), expected) << when << ", probe " << probe;
      ASSERT_EQ(byParts.Find(alarm), expected) << when << ", probe " << probe;
    }
  };
  expectAsAPass(end, "after the range");
  for (std::size_t i = end; i < end + later; ++i) {
    oneByOne.Add(i);
    ranged.Add(i);
    byParts.Add(i);
  }
  expectAsAPass(end + later, "after later appends");
}

INSTANTIATE_TEST_SUITE_P(Ranges, AlarmKeyIndexRangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run of one key longer than the look-ahead, and the same key in other cases: the first stays.
TEST(AlarmKeyIndexTest, RepeatsWithinTheLookAheadKeepTheFirstPosition) {
  std::vector<AlarmRecord> alarms;
  const StampBytes stamp{1, 2, 3, 4, 5, 23};
  for (int i = 0; i < 40; ++i) alarms.push_back(Alarm(i % 2 ? "_site01" : "_SITE01", stamp, 9, 4));
  alarms.push_back(Alarm("_SITE01", stamp, 9, 5));
  CAlarmKeyIndex index([&alarms](std::size_t i) { return ConstBytes(alarms[i]); });
  index.AddRange(3, alarms.size());
  EXPECT_EQ(index.Size(), 2u);
  EXPECT_EQ(index.Find(Alarm("_Site01", stamp, 9, 4)), std::optional<std::size_t>(3));
  EXPECT_EQ(index.Find(Alarm("_SITE01", stamp, 9, 5)), std::optional<std::size_t>(40));
  index.Clear();
  EXPECT_EQ(index.Find(Alarm("_SITE01", stamp, 9, 4)), std::nullopt);
  index.AddRange(0, 1);
  EXPECT_EQ(index.Find(Alarm("_site01", stamp, 9, 4)), std::optional<std::size_t>(0));
}

}  // namespace
}  // namespace korv
