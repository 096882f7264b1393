#include "app/gui/grid/SideBySide.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace korv {
namespace {

// Below this many items a piece, a thread costs more than it saves.
constexpr std::size_t kFewestPerPiece = 1 << 16;

}  // namespace

unsigned PiecesFor(std::size_t items, unsigned asked) {
  if (asked > 0) return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(asked, items)));
  return CWorkCrew::SizeFor(items, kFewestPerPiece);
}

void RunSideBySide(unsigned pieces, const std::function<void(unsigned)>& work) {
  std::vector<std::jthread> helpers;
  for (unsigned k = 1; k < pieces; ++k) {
    try {
      helpers.emplace_back(work, k);
    } catch (const std::system_error&) {  // no thread to be had: this one walks it
      work(k);
    }
  }
  if (pieces > 0) work(0);
}

}  // namespace korv
