// The counting order of the grid's numeric columns is the order a stable comparison sort gives:
// equal keys keep their rows' order in both directions, whatever the keys' spread and sign.

#include "app/gui/grid/StableKeyOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace korv {
namespace {

// The reference order is the row indices stable-sorted by key, so equal keys keep ascending index
// order in both directions. For keys {3,1,3}, ascending gives {1,0,2} and descending gives
// {0,2,1}.
std::vector<std::size_t> StableSorted(const std::vector<std::int64_t>& keys, bool ascending) {
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    // Descending compares with > rather than reversing the ascending order, which would also
    // reverse the ties.
    return ascending ? keys[x] < keys[y] : keys[x] > keys[y];
  });
  return order;
}

std::vector<std::int64_t> Keys(std::size_t count, std::int64_t low, std::uint64_t spread, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<std::int64_t> keys(count);
  // Keys fall in [low, low + spread). A spread of zero makes every key equal to low instead of
  // taking a modulo by zero.
  for (std::int64_t& k : keys) k = low + static_cast<std::int64_t>(spread == 0 ? 0 : random() % spread);
  return keys;
}

TEST(StableKeyOrder, GivesTheOrderOfAStableSortInBothDirections) {
  struct Case {
    std::string name;
    std::vector<std::int64_t> keys;
  };
  // The cases run from no key and one key to all ties and a few distinct values. They also cover
  // negative keys and keys at both ends of the 64-bit range, where the difference of two keys
  // would not fit in 64 bits.
  const Case cases[] = {
      {"none", {}},
      {"one", {42}},
      {"all equal", std::vector<std::int64_t>(1000, 7)},
      {"alarm times of three years, many equal", Keys(20000, 1'600'000'000, 86400ULL * 365 * 3, 1)},
      {"a few distinct values", Keys(5000, -3, 7, 2)},
      {"the channel byte as signed", Keys(3000, -128, 256, 3)},
      {"negative and positive seconds", Keys(5000, -2'000'000'000, 4'000'000'000ULL, 4)},
      {"a spread beyond 32 bits", Keys(3000, INT64_MIN / 2, UINT64_MAX / 2, 5)},
      {"the whole range", {INT64_MAX, INT64_MIN, 0, INT64_MIN, INT64_MAX, -1}},
  };
  for (const Case& c : cases) {
    for (bool ascending : {true, false}) {
      // The whole index vectors are compared, so any tie placed out of row order fails the case.
      EXPECT_EQ(StableKeyOrder(c.keys, ascending), StableSorted(c.keys, ascending))
          << c.name << (ascending ? ", ascending" : ", descending");
    }
  }
}

}  // namespace
}  // namespace korv
