#pragma once
// A reload orders a million rows by the sort column; most reloads (an acknowledgement, a delete,
// a new day, the store read again unchanged) list the same alarms as before, give or take a few.
// When the grid shows the old list in the order a reload's sort gave it, the new list's order
// follows from that one: the alarms of both lists keep their order as long as each sorts by the
// same value as before, alarms no longer listed drop out, and the few new ones are put into
// place. The result is the order a stable sort of the new list gives, without sorting it.

#include <cstddef>
#include <optional>
#include <vector>

#include "app/core/AlarmList.h"

namespace korv {

// The order a reload's sort gives a list (filled in list order): its positions as a stable sort
// by column in state 1 or 2 orders them.
std::vector<std::size_t> ReloadSortOrder(const CAlarmList& list, int column, int state);

// The new list's positions in that order, from the order shown of the old list (its positions, as
// ReloadSortOrder gave them; rows removed from the grid since may stay in it). None when the
// shown order cannot serve: an alarm of both lists that sorts by another value now, or an alarm
// of the old list that the order lacks. The shown order is taken: a reload that lists the same
// alarms gives it back as it was. pieces: how the pairing of the two lists is split, as PairLists
// takes it (0: the list's size and the machine decide).
std::optional<std::vector<std::size_t>> KeptSortOrder(std::vector<std::size_t> shownOrder,
                                                      const CAlarmList& oldList, const CAlarmList& newList, int column,
                                                      int state, unsigned pieces = 0);

}  // namespace korv
