// A reload after a small change of the store takes its order from the rows shown instead of
// sorting again: whatever changed, the rows must stand exactly as a stable sort of the new list
// by the column and state gives them (equal values in store order), in every column and state.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/gui/grid/AlarmSort.h"
#include "app/gui/grid/GridTestWorld.h"
#include "app/gui/support/QtEnvironment.h"

namespace korv {
namespace {

using namespace test;

// Alarms with ties in every column, so that the store order decides among equals.
std::vector<AlarmRecord> FirstStore() {
  return {Alarm("AB01", kTue, 5, 0, 1), Alarm("AB_1", kMon, 5 | 0x80, 255), Alarm("_ABC002", kOld, 7, 3),
          Alarm("_ABC001", kTue, 5, 0, 1), Alarm("ab01", kMon, 2, 3), Alarm("_ZZZ999", kTue, 7, 255, 1),
          Alarm("AB01", kMon, 5, 0)};
}

struct ChangeCase {
  const char* name;
  std::function<void(GridWorld&)> change;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

std::vector<AlarmRecord> Appended(std::vector<AlarmRecord> alarms, const std::vector<AlarmRecord>& more) {
  alarms.insert(alarms.end(), more.begin(), more.end());
  return alarms;
}

const ChangeCase kChanges[] = {
    {"NothingChanged", [](GridWorld& w) { w.WriteStore(FirstStore()); }},
    {"AlarmsAppendedWithTiesOfListedOnes",
     [](GridWorld& w) {
       w.WriteStore(Appended(FirstStore(), {Alarm("AB01", kTue, 5, 0), Alarm("_AAA", kOld, 7, 3, 1),
                                            Alarm("zz", kMon, 2, 255)}));
     }},
    {"AlarmsDeleted", [](GridWorld& w) { w.WriteStore(FirstStore(), {0, 4}); }},
    {"DeletedAndAppended",
     [](GridWorld& w) { w.WriteStore(Appended(FirstStore(), {Alarm("AB_1", kTue, 5, 3, 1)}), {2}); }},
    {"AcknowledgedInTheStore",
     [](GridWorld& w) {
       std::vector<AlarmRecord> alarms = FirstStore();
       alarms[1] = Alarm("AB_1", kMon, 5 | 0x80, 255, 1);
       w.WriteStore(alarms);
     }},
    {"RecordRewrittenWithOtherValues",
     [](GridWorld& w) {
       std::vector<AlarmRecord> alarms = FirstStore();
       alarms[3] = Alarm("ZZ01", kOld, 2, 9, 0);
       w.WriteStore(alarms);
     }},
    {"AcknowledgedLeaveTheUnacknowledgedView", [](GridWorld& w) { w.host->display.displayMode = 0; }},
    {"AcknowledgedAndDeletedThroughTheList",
     [](GridWorld& w) {
       // The grid drops the deleted rows at once; the reload's list no longer holds them.
       CAlarmList& list = w.core->GetAlarmList();
       list.Acknowledge(*list.NodeAt(2));
       EXPECT_TRUE(list.Delete(*list.NodeAt(2)));
       EXPECT_TRUE(list.Delete(*list.NodeAt(0)));
     }},
    {"NewAlarmShownAtTheTopFirst",
     [](GridWorld& w) {
       w.core->EnterNewAlarm(Alarm("AB02", kTue, 7, 3));
       w.core->EnterNewAlarm(Alarm("AB03", kOld, 2, 0));
     }},
};

class KeptSortOrderTest : public ::testing::TestWithParam<ChangeCase> {
 protected:
  // The rows' nodes against a stable sort of the list as it stands.
  void ExpectSorted(int column, int state) {
    const CAlarmList& list = w.core->GetAlarmList();
    std::vector<const AlarmListNode*> expected;
    for (int i = 0; i < list.GetCount(); ++i) expected.push_back(list.NodeAt(i));
    const AlarmCompare compare = AlarmColumnComparison(column);
    std::stable_sort(expected.begin(), expected.end(), [&](const AlarmListNode* x, const AlarmListNode* y) {
      const int r = compare(x, y, state);
      return state == 1 ? r < 0 : r > 0;
    });
    std::vector<const AlarmListNode*> shown;
    for (int r = 1; r < w.Grid().GetRowCount(); ++r) shown.push_back(NodeOfParam(w.Grid().GetItemData(r, 0)));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(w.Grid().GetSortColumn(), column);
    EXPECT_EQ(w.Grid().GetSortAscending(), state == 1);
  }

  GridWorld w;
};

TEST_P(KeptSortOrderTest, ReloadAfterTheChangeShowsTheStableSortOfTheNewList) {
  for (int column = 0; column < 7; ++column) {
    for (int state = 1; state <= 2; ++state) {
      SCOPED_TRACE("column " + std::to_string(column) + " state " + std::to_string(state));
      w.host->display.displayMode = 1;
      w.host->display.periodCode = 5;  // 372 days
      w.WriteStore(FirstStore());
      w.view->ReloadAlarms();
      w.view->SortByColumn(static_cast<unsigned>(column), 1);
      if (w.view->SortState().State(column) != state) w.view->SortByColumn(static_cast<unsigned>(column), 1);
      ASSERT_EQ(w.view->SortState().State(column), state);
      w.view->ReloadAlarms();  // the rows now stand in a reload's order
      ExpectSorted(column, state);
      GetParam().change(w);
      w.view->ReloadAlarms();
      ExpectSorted(column, state);
      w.view->ReloadAlarms();  // and once more with nothing changed
      ExpectSorted(column, state);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptSortOrderTest, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// An acknowledgement in the grid changes the state column's value of a shown row: the next reload
// must not keep the old order.
TEST(KeptSortOrder, AcknowledgingInTheGridThenReloadingSortsByTheNewState) {
  GridWorld w;
  w.host->display.displayMode = 1;
  w.host->display.periodCode = 5;
  w.WriteStore(FirstStore());
  w.view->ReloadAlarms();
  w.view->SortByColumn(0, 1);
  w.view->ReloadAlarms();
  CAlarmList& list = w.core->GetAlarmList();
  list.Acknowledge(*list.NodeAt(1));
  list.Acknowledge(*list.NodeAt(4));
  w.view->ReloadAlarms();
  const CAlarmList& now = w.core->GetAlarmList();
  std::vector<int> states;
  for (int r = 1; r < w.Grid().GetRowCount(); ++r) {
    states.push_back(NodeOfParam(w.Grid().GetItemData(r, 0))->alarm[AlarmField::acknowledged]);
  }
  EXPECT_TRUE(std::is_sorted(states.begin(), states.end(), std::greater<>())) << "acknowledged first";
  EXPECT_EQ(static_cast<int>(states.size()), now.GetCount());
}

}  // namespace
}  // namespace korv
