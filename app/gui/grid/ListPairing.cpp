#include "app/gui/grid/ListPairing.h"

#include "app/gui/grid/AlarmSort.h"
#include "app/gui/grid/SideBySide.h"

namespace korv {
namespace {

// Old positions [oldFrom, oldTo) and the new positions [newFrom, newTo) whose store offsets lie
// from the piece's first old offset up to the next piece's.
struct Piece {
  int oldFrom = 0;
  int oldTo = 0;
  int newFrom = 0;
  int newTo = 0;
};

struct PieceResult {
  std::vector<std::size_t> added;
  bool same = true;
  bool paired = true;
};

std::int64_t OffsetAt(const CAlarmList& list, int position) { return list.NodeAt(position)->storeOffset; }

// The first position from `from` on whose offset is not below offset, in a list in store order
// (one that is not gives some position; the pieces' own checks then refuse it).
int FirstAtOrAfter(const CAlarmList& list, int from, std::int64_t offset) {
  int low = from;
  int high = list.GetCount();
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (OffsetAt(list, mid) < offset) low = mid + 1;
    else high = mid;
  }
  return low;
}

std::vector<Piece> SplitIntoPieces(const CAlarmList& oldList, const CAlarmList& newList, unsigned count) {
  const int oldCount = oldList.GetCount();
  std::vector<Piece> pieces(count);
  for (unsigned k = 0; k < count; ++k) {
    Piece& p = pieces[k];
    p.oldFrom = static_cast<int>(PartStart(static_cast<std::size_t>(oldCount), count, k));
    p.oldTo = static_cast<int>(PartStart(static_cast<std::size_t>(oldCount), count, k + 1));
    p.newFrom = k == 0 ? 0 : pieces[k - 1].newTo;
    p.newTo = k + 1 == count ? newList.GetCount() : FirstAtOrAfter(newList, p.newFrom, OffsetAt(oldList, p.oldTo));
  }
  return pieces;
}

// One piece's walk. Every pair of neighbours of each list is checked for store order by the
// piece that holds the later one.
PieceResult PairPiece(const CAlarmList& oldList, const CAlarmList& newList, int column, const Piece& p,
                      std::vector<int>& newOfOld) {
  PieceResult r;
  int j = p.newFrom;
  const auto fresh = [&]() { return j < p.newTo ? newList.NodeAt(j) : nullptr; };
  const auto inOrder = [&](const CAlarmList& list, int position) {
    return position == 0 || OffsetAt(list, position) > OffsetAt(list, position - 1);
  };
  const auto addFresh = [&] {
    r.added.push_back(static_cast<std::size_t>(j));
    ++j;
    return j >= p.newTo || inOrder(newList, j);
  };
  if (j < p.newTo && !inOrder(newList, j)) return {{}, false, false};
  for (int i = p.oldFrom; i < p.oldTo; ++i) {
    const AlarmListNode* old = oldList.NodeAt(i);
    if (!inOrder(oldList, i) || old->storeOffset < 0) return {{}, false, false};
    while (fresh() && fresh()->storeOffset < old->storeOffset) {
      if (!addFresh()) return {{}, false, false};
    }
    const AlarmListNode* partner = fresh();
    if (partner && partner->storeOffset == old->storeOffset) {
      if (!SortsAlike(column, old, partner)) return {{}, false, false};
      newOfOld[static_cast<std::size_t>(i)] = j;
      r.same = r.same && i == j;
      ++j;
      if (j < p.newTo && !inOrder(newList, j)) return {{}, false, false};
    } else {
      r.same = false;
    }
  }
  while (fresh()) {
    if (!addFresh()) return {{}, false, false};
  }
  return r;
}

PieceResult PairPieceSafely(const CAlarmList& oldList, const CAlarmList& newList, int column, const Piece& p,
                            std::vector<int>& newOfOld) {
  try {
    return PairPiece(oldList, newList, column, p, newOfOld);
  } catch (...) {  // no memory for the added positions: the reload sorts instead
    return {{}, false, false};
  }
}

}  // namespace

std::optional<ListPairing> PairLists(const CAlarmList& oldList, const CAlarmList& newList, int column,
                                     unsigned pieces) {
  ListPairing pairing;
  pairing.newOfOld.assign(static_cast<std::size_t>(oldList.GetCount()), -1);
  const unsigned count = PiecesFor(static_cast<std::size_t>(oldList.GetCount()), pieces);
  const std::vector<Piece> split = SplitIntoPieces(oldList, newList, count);
  std::vector<PieceResult> results(split.size());
  RunSideBySide(count, [&](unsigned k) {
    results[k] = PairPieceSafely(oldList, newList, column, split[k], pairing.newOfOld);
  });
  for (PieceResult& r : results) {
    if (!r.paired) return std::nullopt;
    pairing.same = pairing.same && r.same;
    pairing.added.insert(pairing.added.end(), r.added.begin(), r.added.end());
  }
  pairing.same = pairing.same && pairing.added.empty() && oldList.GetCount() == newList.GetCount();
  return pairing;
}

}  // namespace korv
