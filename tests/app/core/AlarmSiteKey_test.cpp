#include "app/core/AlarmSiteKey.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/core/AlarmRecord.h"

namespace korv {
namespace {

// An alarm whose id field holds exactly the given bytes (terminator and anything after it
// included) and whose other fields are filled with noise of their own.
AlarmRecord AlarmWithIdBytes(const std::string& idBytes, std::uint8_t channel, std::uint8_t noise = 0) {
  AlarmRecord a{};
  std::copy(idBytes.begin(), idBytes.end(), a.begin() + AlarmField::siteId);
  for (std::size_t i = AlarmField::stamp; i < kAlarmRecordSize; ++i) a[i] = static_cast<std::uint8_t>(noise + i);
  a[AlarmField::channel] = channel;
  return a;
}

const std::string kFullLength = "ABCDEFGHIJKLMNOPQRSTUVWX";  // 24 bytes, no terminator

struct KeyCase {
  const char* name;
  std::string idA;
  std::uint8_t channelA;
  std::string idB;
  std::uint8_t channelB;
  bool same;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

const KeyCase kKeyCases[] = {
    {"SameId", "_ABC001", 1, "_ABC001", 1, true},
    {"StaleBytesAfterTheTerminator", std::string("_ABC001\0ZZ", 10), 1, "_ABC001", 1, true},
    {"OtherStaleBytesAfterTheTerminator", std::string("_ABC001\0ZZ", 10), 1, std::string("_ABC001\0\0\0\0Q", 12), 1,
     true},
    {"StaleByteInTheLastIdByte", std::string("_A\0", 3) + std::string(20, '\0') + "Z", 0, "_A", 0, true},
    {"FullLengthId", kFullLength, 3, kFullLength, 3, true},
    {"FullLengthIdAndItsShorterStart", kFullLength, 3, kFullLength.substr(0, 23), 3, false},
    {"OtherChannel", "_ABC001", 1, "_ABC001", 2, false},
    {"NoChannelAndChannelZero", "_ABC001", kAlarmNoChannel, "_ABC001", 0, false},
    {"OtherCaseOfALetter", "_ABC001", 1, "_aBC001", 1, false},
    {"IdThatIsTheOthersStart", "_ABC00", 1, "_ABC001", 1, false},
    {"EmptyIdAndAnId", "", 0, "_ABC001", 0, false},
};

class AlarmSiteKeyTest : public ::testing::TestWithParam<KeyCase> {};

// The stamp, type and other fields never count; equal keys hash alike, so a table finds them.
TEST_P(AlarmSiteKeyTest, KeysAreEqualExactlyWhenTheIdsUpToTheirTerminatorAndTheChannelsAre) {
  const KeyCase& c = GetParam();
  const CAlarmSiteKey a(AlarmWithIdBytes(c.idA, c.channelA, 0));
  const CAlarmSiteKey b(AlarmWithIdBytes(c.idB, c.channelB, 90));
  EXPECT_EQ(a == b, c.same);
  EXPECT_EQ(b == a, c.same);
  if (c.same) {
    EXPECT_EQ(CAlarmSiteKey::Hash{}(a), CAlarmSiteKey::Hash{}(b));
  }
  EXPECT_TRUE(a == CAlarmSiteKey(AlarmWithIdBytes(c.idA, c.channelA, 200))) << "a key equals itself";
}

INSTANTIATE_TEST_SUITE_P(Ids, AlarmSiteKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A load keeps its answer for a whole site beside those for its channels: that key is none of them.
TEST(AlarmSiteKey, WholeSiteKeyIsNoChannelsKeyButTheSameForEveryChannel) {
  const AlarmRecord alarm = AlarmWithIdBytes("_ABC001", 0);
  for (int channel = 0; channel < 256; ++channel) {
    const AlarmRecord other = AlarmWithIdBytes(std::string("_ABC001\0Z", 9), static_cast<std::uint8_t>(channel), 7);
    EXPECT_FALSE(CAlarmSiteKey::WholeSite(alarm) == CAlarmSiteKey(other)) << channel;
    EXPECT_TRUE(CAlarmSiteKey::WholeSite(alarm) == CAlarmSiteKey::WholeSite(other)) << channel;
  }
  EXPECT_FALSE(CAlarmSiteKey::WholeSite(alarm) == CAlarmSiteKey::WholeSite(AlarmWithIdBytes("_ABC002", 0)));
}

}  // namespace
}  // namespace korv
