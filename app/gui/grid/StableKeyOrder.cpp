#include "app/gui/grid/StableKeyOrder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace korv {
namespace {

constexpr int kDigitBits = 16;
constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;

// Keys spread over more than 32 bits are rare (program seconds span far less): they take the
// comparison sort.
std::vector<std::size_t> ComparedOrder(const std::vector<std::int64_t>& keys, bool ascending) {
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return ascending ? keys[x] < keys[y] : keys[x] > keys[y];
  });
  return order;
}

}  // namespace

std::vector<std::size_t> StableKeyOrder(const std::vector<std::int64_t>& keys, bool ascending) {
  if (keys.empty()) return {};
  const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
  const std::uint64_t span = static_cast<std::uint64_t>(*high) - static_cast<std::uint64_t>(*low);
  if (span > UINT32_MAX || keys.size() > UINT32_MAX) return ComparedOrder(keys, ascending);
  // Each row as its key's distance from the end that sorts first (high half) and its position
  // (low half): every pass counts upwards and carries the row with its key.
  std::vector<std::uint64_t> items(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint64_t k = static_cast<std::uint64_t>(keys[i]);
    const std::uint64_t distance =
        ascending ? k - static_cast<std::uint64_t>(*low) : static_cast<std::uint64_t>(*high) - k;
    items[i] = distance << 32 | i;
  }
  std::vector<std::uint64_t> next(items.size());
  std::array<std::size_t, kDigits> start{};
  for (int shift = 32; shift < 32 + static_cast<int>(std::bit_width(span)); shift += kDigitBits) {
    start.fill(0);
    for (std::uint64_t item : items) ++start[(item >> shift) & (kDigits - 1)];
    std::size_t at = 0;
    for (std::size_t& s : start) at += std::exchange(s, at);
    // Taken in the order of the pass before, so equal digits keep it: each pass is stable.
    for (std::uint64_t item : items) next[start[(item >> shift) & (kDigits - 1)]++] = item;
    items.swap(next);
  }
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) order[i] = static_cast<std::size_t>(items[i] & UINT32_MAX);
  return order;
}

}  // namespace korv
