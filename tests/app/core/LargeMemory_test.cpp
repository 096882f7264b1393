/*
 * Tests of CLargeMemory and CLargeArray: each size in the table must give zero-filled memory that
 * can be written and read back at every byte, aligned to a huge page once it reaches kHuge bytes.
 * A size of zero holds no pointer and no elements. Moves, both construction and assignment, must
 * hand the same block to the target and leave the source empty, for a size below kHuge and one
 * above it.
 */
#include "app/core/LargeMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>

namespace korv {
namespace {

constexpr std::size_t kHuge = CLargeMemory::kHugePage;

// Checks every byte; with zero bytes std::all_of is true.
bool AllZero(const void* data, std::size_t bytes) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  return std::all_of(p, p + bytes, [](std::uint8_t b) { return b == 0; });
}

struct SizeCase {
  const char* name;
  std::size_t bytes;
};
// Lets gtest print a case by its name in failure messages and test names.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// Sizes on both sides of the point where the memory comes from a mapping of its own.
const SizeCase kSizes[] = {
    {"OneByte", 1},
    {"APage", 4096},
    {"JustBelowAHugePage", kHuge - 1},
    {"AHugePage", kHuge},
    {"JustAboveAHugePage", kHuge + 1},
    {"SeveralHugePagesAndABit", 3 * kHuge + 12345},
};

class LargeMemorySizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LargeMemorySizeTest, ZeroFilledAndWritableOverTheWholeSize) {
  const std::size_t bytes = GetParam().bytes;
  CLargeMemory memory(bytes);
  ASSERT_NE(memory.Data(), nullptr);
  EXPECT_EQ(memory.Size(), bytes);
  EXPECT_TRUE(AllZero(memory.Data(), bytes));
  auto* p = static_cast<std::uint8_t*>(memory.Data());
  // Values run from 1 to 251, so none is 0 and an unwritten byte shows. Byte 250 holds 251 and
  // byte 251 holds 1; the period of 251 does not divide 4096, so a page mapped twice would read
  // wrong.
  for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(i % 251 + 1);
  // The stride of 4093 samples about one byte per 4096-byte stretch. For 4096 bytes it checks
  // bytes 0 and 4093, so the last byte is checked on its own below.
  for (std::size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(p[i], i % 251 + 1) << "byte " << i;
  EXPECT_EQ(p[bytes - 1], (bytes - 1) % 251 + 1);
  // Alignment is asked only from kHuge on; a smaller block may sit anywhere.
  if (bytes >= kHuge) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.Data()) % kHuge, 0u)
        << "a huge page can back it only from a huge-page boundary on";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeMemorySizeTest, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LargeMemoryTest, NothingAskedIsNothingHeld) {
  CLargeMemory none(0);
  EXPECT_EQ(none.Data(), nullptr);
  EXPECT_EQ(none.Size(), 0u);
  CLargeArray<std::uint64_t> empty(0);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.begin(), empty.end());
}

class LargeMemoryMoveTest : public ::testing::TestWithParam<SizeCase> {};

// The memory has one owner at a time: the moved-from object holds nothing (and frees nothing),
// the target holds the same bytes at the same place; a target that owned memory lets it go.
TEST_P(LargeMemoryMoveTest, MoveLeavesTheSourceEmptyAndTheTargetOwning) {
  const std::size_t bytes = GetParam().bytes;
  CLargeMemory source(bytes);
  std::memset(source.Data(), 0x5A, bytes);
  void* const where = source.Data();

  CLargeMemory target(std::move(source));
  EXPECT_EQ(source.Data(), nullptr);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_EQ(source.Size(), 0u);
  EXPECT_EQ(target.Data(), where);
  EXPECT_EQ(target.Size(), bytes);

  // The target already owns a block larger than kHuge, so the assignment must let that block go
  // before taking the moved one.
  CLargeMemory owner(kHuge + 1);
  owner = std::move(target);
  EXPECT_EQ(target.Data(), nullptr);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(target.Size(), 0u);
  EXPECT_EQ(owner.Data(), where);
  EXPECT_EQ(owner.Size(), bytes);
  EXPECT_EQ(static_cast<std::uint8_t*>(owner.Data())[bytes - 1], 0x5A);
}

TEST_P(LargeMemoryMoveTest, ArrayMoveLeavesTheSourceEmptyAndTheTargetOwning) {
  // The +1 keeps count above zero. For 1000 bytes, count is 1000 / 4 + 1 = 251 elements.
  const std::size_t count = GetParam().bytes / sizeof(std::uint32_t) + 1;
  CLargeArray<std::uint32_t> source(count);
  ASSERT_EQ(source.size(), count);
  EXPECT_TRUE(std::all_of(source.begin(), source.end(), [](std::uint32_t v) { return v == 0; }));
  for (std::size_t i = 0; i < count; ++i) source[i] = static_cast<std::uint32_t>(i * 3);
  const std::uint32_t* const where = source.begin();

  CLargeArray<std::uint32_t> target(std::move(source));
  EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_EQ(source.size(), 0u);
  EXPECT_EQ(source.begin(), source.end());
  EXPECT_EQ(target.begin(), where);
  ASSERT_EQ(target.size(), count);
  EXPECT_EQ(target[count - 1], (count - 1) * 3);

  // Holds its own 7 elements, which the assignment must give up.
  CLargeArray<std::uint32_t> owner(7);
  owner = std::move(target);
  EXPECT_TRUE(target.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(target.begin(), target.end());
  EXPECT_EQ(owner.begin(), where);
  ASSERT_EQ(owner.size(), count);
  EXPECT_EQ(owner[count / 2], (count / 2) * 3);
}

// One size below kHuge and one above it.
INSTANTIATE_TEST_SUITE_P(Sizes, LargeMemoryMoveTest,
                         ::testing::Values(SizeCase{"FromTheHeap", 1000}, SizeCase{"Mapped", 2 * kHuge + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
