#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "store/sites/SiteDatabaseFormat.h"
#include "store/sites/SiteRecord.h"

namespace korv {
namespace {

// The check stored beside every record, as the suite's writers compute it: one byte at a time.
int PlainSignedSum(ConstBytes bytes) {
  int sum = 0;
  for (std::uint8_t b : bytes) sum += static_cast<std::int8_t>(b);
  return sum;
}

struct Fill {
  const char* name;
  int byte;  // -1: random bytes
};
void PrintTo(const Fill& c, std::ostream* os) { *os << c.name; }

const Fill kFills[] = {{"Zeros", 0x00}, {"Largest", 0x7F}, {"Smallest", 0x80}, {"MinusOne", 0xFF}, {"Random", -1}};

// Lengths around the sixteen bytes summed at a time, and a record's.
const std::size_t kLengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 12500, kSiteRecordSize};

class SiteRecordSumTest : public ::testing::TestWithParam<Fill> {};

// From every start within sixteen bytes, so that both the wide steps and the bytes left over
// at either end are met.
TEST_P(SiteRecordSumTest, EqualsThePlainSignedSumForEveryLengthAndStart) {
  std::mt19937 random(20261214);
  std::vector<std::uint8_t> bytes(std::max<std::size_t>(12500, kSiteRecordSize) + 16);
  for (std::uint8_t& b : bytes) {
    b = static_cast<std::uint8_t>(GetParam().byte < 0 ? random() & 0xFF : static_cast<unsigned>(GetParam().byte));
  }
  for (std::size_t length : kLengths) {
    for (std::size_t start = 0; start < 16; ++start) {
      const ConstBytes part = ConstBytes(bytes).subspan(start, length);
      ASSERT_EQ(SiteRecordSum(part), PlainSignedSum(part)) << "length " << length << ", start " << start;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, SiteRecordSumTest, ::testing::ValuesIn(kFills),
                         [](const auto& info) { return std::string(info.param.name); });

// The extremes of the four kinds of byte mixed in one record, every position taking each.
TEST(SiteRecordSumMixTest, MixedExtremesSumAsPlainBytes) {
  const std::uint8_t kinds[] = {0x00, 0x7F, 0x80, 0xFF, 0x01, 0xFE};
  for (std::size_t shift = 0; shift < 6; ++shift) {
    std::vector<std::uint8_t> bytes(kSiteRecordSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = kinds[(i + shift) % 6];
    ASSERT_EQ(SiteRecordSum(bytes), PlainSignedSum(bytes)) << "shift " << shift;
  }
  EXPECT_EQ(SiteRecordSum(std::vector<std::uint8_t>(kSiteRecordSize, 0xFF)), -static_cast<int>(kSiteRecordSize));
  EXPECT_EQ(SiteRecordSum(std::vector<std::uint8_t>(kSiteRecordSize, 0x80)), -128 * static_cast<int>(kSiteRecordSize));
}

}  // namespace
}  // namespace korv
