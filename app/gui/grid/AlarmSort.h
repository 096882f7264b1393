#pragma once
// The orders of the alarm grid's columns and the view's sort state. Each comparison answers
// negative, 0 or positive for two listed alarms and is a strict weak ordering, so the rows can
// be sorted with std::stable_sort: the numeric columns (state, type, channel, date and time)
// put the larger value first (-1 when a's value is larger), the text columns (site id, channel
// name, site description) the alphabetical order. The grid sorts ascending by these in state 1
// and descending in state 2, so state 2 reverses every column.

#include <array>

#include "app/core/AlarmList.h"

namespace korv {

using AlarmCompare = int (*)(const AlarmListNode* a, const AlarmListNode* b, int sortData);

int CompareAlarmState(const AlarmListNode* a, const AlarmListNode* b, int sortData);
int CompareSiteId(const AlarmListNode* a, const AlarmListNode* b, int sortData);
int CompareAlarmType(const AlarmListNode* a, const AlarmListNode* b, int sortData);
int CompareChannel(const AlarmListNode* a, const AlarmListNode* b, int sortData);
int CompareChannelName(const AlarmListNode* a, const AlarmListNode* b, int sortData);
int CompareAlarmTime(const AlarmListNode* a, const AlarmListNode* b, int sortData);
int CompareSiteDescription(const AlarmListNode* a, const AlarmListNode* b, int sortData);

// The comparison of a grid column 0..6; none for any other column.
AlarmCompare AlarmColumnComparison(int column);

// Whether two alarms sort alike by a column 0..6 (the comparison finds them equal): each then
// stands in the same place among any others.
bool SortsAlike(int column, const AlarmListNode* a, const AlarmListNode* b);

// The value a numeric column (state, type, channel, date and time) orders by, larger first in
// state 1: the order of its comparison, worked out once a row instead of twice a comparison.
// None for the text columns.
using AlarmSortKey = std::int64_t (*)(const AlarmListNode* node);
AlarmSortKey AlarmColumnKey(int column);

constexpr int kAlarmGridColumnCount = 7;

// The column of the last sort and each column's state: 0 not sorted, 1 first direction,
// 2 reversed. A new view sorts by date and time, latest first.
class CAlarmSortState {
 public:
  // The state a sort by this column takes: 1 for a column not sorted before; with toggle the
  // other direction; without it the same. Every other column goes back to 0.
  int Advance(unsigned column, int toggle, int columnCount);
  int Column() const { return column_; }
  int State(int column) const { return column >= 0 && column < 10 ? states_[static_cast<std::size_t>(column)] : 0; }

 private:
  int column_ = 5;
  std::array<int, 10> states_{0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
};

}  // namespace korv
