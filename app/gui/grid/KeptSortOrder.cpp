#include "app/gui/grid/KeptSortOrder.h"

#include <algorithm>

#include "app/gui/grid/AlarmSort.h"
#include "app/gui/grid/ListPairing.h"
#include "app/gui/grid/StableKeyOrder.h"

namespace korv {
namespace {

// The shown alarms as positions of the new list, each once; none when an alarm of both lists is
// not shown.
std::optional<std::vector<std::size_t>> ShownInNewList(const std::vector<std::size_t>& shownOrder,
                                                       const CAlarmList& newList, const ListPairing& pairing) {
  std::vector<std::size_t> kept;
  kept.reserve(static_cast<std::size_t>(newList.GetCount()));
  std::vector<char> placed(static_cast<std::size_t>(newList.GetCount()), 0);
  for (std::size_t old : shownOrder) {
    if (old >= pairing.newOfOld.size()) return std::nullopt;
    const int at = pairing.newOfOld[old];
    if (at < 0) continue;
    if (placed[static_cast<std::size_t>(at)]) return std::nullopt;
    placed[static_cast<std::size_t>(at)] = 1;
    kept.push_back(static_cast<std::size_t>(at));
  }
  if (kept.size() + pairing.added.size() != static_cast<std::size_t>(newList.GetCount())) return std::nullopt;
  return kept;
}

// x before y in the stable sort's order: by the column's comparison in the state's direction,
// equal values in list order.
struct SortedBefore {
  const CAlarmList& list;
  AlarmCompare compare;
  int state;
  bool operator()(std::size_t x, std::size_t y) const {
    const int r = compare(list.NodeAt(static_cast<int>(x)), list.NodeAt(static_cast<int>(y)), state);
    if (r != 0) return state == 1 ? r < 0 : r > 0;
    return x < y;
  }
};

}  // namespace

std::vector<std::size_t> ReloadSortOrder(const CAlarmList& list, int column, int state) {
  const std::size_t count = static_cast<std::size_t>(list.GetCount());
  if (const AlarmSortKey key = AlarmColumnKey(column)) {
    // Larger first in state 1, as the column's comparison orders.
    std::vector<std::int64_t> keys(count);
    for (std::size_t i = 0; i < count; ++i) keys[i] = -key(list.NodeAt(static_cast<int>(i)));
    return StableKeyOrder(keys, state == 1);
  }
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  if (const AlarmCompare compare = AlarmColumnComparison(column)) {
    std::sort(order.begin(), order.end(), SortedBefore{list, compare, state});
  }
  return order;
}

std::optional<std::vector<std::size_t>> KeptSortOrder(std::vector<std::size_t> shownOrder,
                                                      const CAlarmList& oldList, const CAlarmList& newList, int column,
                                                      int state, unsigned pieces) {
  const AlarmCompare compare = AlarmColumnComparison(column);
  if (!compare || (state != 1 && state != 2)) return std::nullopt;
  std::optional<ListPairing> pairing = PairLists(oldList, newList, column, pieces);
  if (!pairing) return std::nullopt;
  // The same alarms at the same positions: the order shown is the order (it holds every old
  // position once, as the sort that made it gave them).
  if (pairing->same && shownOrder.size() == static_cast<std::size_t>(newList.GetCount())) return shownOrder;
  std::optional<std::vector<std::size_t>> kept = ShownInNewList(shownOrder, newList, *pairing);
  if (!kept || pairing->added.empty()) return kept;
  // The kept alarms are in the sort's order already; each new one goes where it belongs.
  const SortedBefore before{newList, compare, state};
  std::vector<std::size_t>& added = pairing->added;
  std::sort(added.begin(), added.end(), before);
  std::vector<std::size_t> order;
  order.reserve(kept->size() + added.size());
  auto from = kept->begin();
  for (std::size_t a : added) {
    const auto at = std::upper_bound(from, kept->end(), a, before);
    order.insert(order.end(), from, at);
    order.push_back(a);
    from = at;
  }
  order.insert(order.end(), from, kept->end());
  return order;
}

}  // namespace korv
