#include "app/core/StableBlocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/core/LargeMemory.h"

namespace korv {
namespace {

// An element of a kilobyte: a few thousand fill several blocks.
struct Element {
  std::uint64_t number;
  std::array<std::uint8_t, 1016> rest;
};

constexpr std::size_t kPerBlock = CLargeMemory::kHugePage / sizeof(Element);

// Nodes point at each other and the grid points at nodes: an element never moves, however many
// are added after it, and each reads back as it was written.
TEST(StableBlocksTest, ElementsKeepTheirPlaceWhileTheSequenceGrowsAcrossBlocks) {
  CStableBlocks<Element> blocks;
  EXPECT_TRUE(blocks.empty());
  const std::size_t count = 3 * kPerBlock + kPerBlock / 2;
  std::vector<const Element*> places;
  for (std::size_t i = 0; i < count; ++i) {
    Element& added = blocks.emplace_back();
    ASSERT_EQ(added.number, 0u) << "a new element starts empty, element " << i;
    ASSERT_EQ(added.rest[1015], 0u) << "element " << i;
    added.number = i;
    added.rest[i % 1016] = static_cast<std::uint8_t>(i);
    places.push_back(&added);
  }
  ASSERT_EQ(blocks.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(&blocks[i], places[i]) << "element " << i << " moved";
    ASSERT_EQ(blocks[i].number, i);
    ASSERT_EQ(blocks[i].rest[i % 1016], static_cast<std::uint8_t>(i));
  }
  const CStableBlocks<Element>& seen = blocks;
  EXPECT_EQ(seen[count - 1].number, count - 1);
  EXPECT_EQ(&seen[kPerBlock], places[kPerBlock]);
}

// A load makes room for a piece's nodes at once and fills them side by side: the room runs on
// across blocks from wherever the sequence ended, and an element added one by one after it comes
// next.
TEST(StableBlocksTest, RoomMadeAtOnceSitsBetweenElementsAddedOneByOne) {
  CStableBlocks<Element> blocks;
  for (std::size_t i = 0; i < kPerBlock - 3; ++i) blocks.emplace_back().number = i;
  const std::size_t room = 2 * kPerBlock + 7;
  const std::size_t first = blocks.Extend(room, CLargeMemory::Pages::kSmall);
  ASSERT_EQ(first, kPerBlock - 3);
  ASSERT_EQ(blocks.size(), first + room);
  for (std::size_t i = first + room; i-- > first;) {  // made in any order
    Element& made = blocks.MakeAt(i);
    ASSERT_EQ(made.number, 0u) << "element " << i;
    made.number = i;
  }
  EXPECT_EQ(blocks.Extend(0, CLargeMemory::Pages::kHuge), first + room);
  Element& after = blocks.emplace_back();
  after.number = first + room;
  for (std::size_t i = 0; i < blocks.size(); ++i) ASSERT_EQ(blocks[i].number, i) << "element " << i;
  EXPECT_EQ(&blocks[first + room], &after);
}

TEST(StableBlocksTest, ClearEmptiesAndTheSequenceStartsAfresh) {
  CStableBlocks<Element> blocks;
  for (std::size_t i = 0; i < kPerBlock + 5; ++i) blocks.emplace_back().number = i + 100;
  blocks.clear();
  EXPECT_TRUE(blocks.empty());
  EXPECT_EQ(blocks.size(), 0u);
  Element& first = blocks.emplace_back();
  EXPECT_EQ(first.number, 0u) << "nothing of the cleared elements shows through";
  first.number = 7;
  EXPECT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].number, 7u);
}

// An element larger than a block has a block of its own.
TEST(StableBlocksTest, ElementLargerThanABlockGetsABlockOfItsOwn) {
  struct Big {
    std::array<std::uint8_t, CLargeMemory::kHugePage + 100> bytes;
  };
  CStableBlocks<Big> blocks;
  Big& a = blocks.emplace_back();
  a.bytes.back() = 1;
  Big& b = blocks.emplace_back();
  EXPECT_EQ(b.bytes.back(), 0u);
  b.bytes.front() = 2;
  EXPECT_EQ(blocks[0].bytes.back(), 1u);
  EXPECT_EQ(blocks[1].bytes.front(), 2u);
  EXPECT_EQ(&blocks[0], &a);
}

}  // namespace
}  // namespace korv
