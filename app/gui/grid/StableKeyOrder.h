#pragma once
// The order a stable sort by one number per row gives, found by counting instead of comparing:
// a reload sorts up to a million rows by their time, and counting passes over the keys cost a
// fraction of a comparison sort. Rows with equal keys keep their order, as a stable sort keeps it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korv {

// The row positions in their sorted order: smallest key first when ascending, else largest first.
std::vector<std::size_t> StableKeyOrder(const std::vector<std::int64_t>& keys, bool ascending);

}  // namespace korv
