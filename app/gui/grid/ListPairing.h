#pragma once
// Two loads of the alarm list, both in store order, paired by store offset: where each alarm of
// the older list stands in the newer one. A reload pairs the list shown with the one it has just
// loaded to keep the order shown; at a million alarms the walk over both lists is split into
// pieces that run side by side.

#include <optional>
#include <vector>

#include "app/core/AlarmList.h"

namespace korv {

struct ListPairing {
  std::vector<int> newOfOld;         // the new position of each old one; -1: not listed now
  std::vector<std::size_t> added;    // new positions the old list did not hold, ascending
  bool same = true;                  // every alarm of each list at the same position in the other
};

// None when a list is not in store order, or when an alarm of both lists sorts by another value
// of column now. pieces: how many parts the walk is split into (at most one a thread); 0 lets
// the list's size and the machine decide.
std::optional<ListPairing> PairLists(const CAlarmList& oldList, const CAlarmList& newList, int column,
                                     unsigned pieces = 0);

}  // namespace korv
