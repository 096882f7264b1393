/*
 * Tests CCallEntryLists, which keeps several numbered lists of call entries, each with a state,
 * plus a list of texts. PurgeCalls works only on list 0. It is driven by a table of cases:
 * starting states, the onlyWhenIdle and dropAll flags, the expected result and the states left in
 * order. Further tests show that FreeCall removes an entry only from the list that holds it and
 * ignores an entry it never handed out. FreeTexts and FreeAll empty what they cover, whatever the
 * entries' states.
 */
#include "app/core/CallEntryLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korv {
namespace {

// Collects the states in list order, so the tests also check the order of the entries that remain.
std::vector<int> States(const CCallEntryLists& lists, int list) {
  std::vector<int> out;
  for (const CallEntry& e : lists.Calls(list)) out.push_back(e.state);
  return out;
}

struct PurgeCase {
  const char* name;
  std::vector<int> states;
  bool onlyWhenIdle;
  bool dropAll;
  bool result;
  std::vector<int> left;
};
void PrintTo(const PurgeCase& c, std::ostream* os) { *os << c.name; }

class PurgeCalls : public ::testing::TestWithParam<PurgeCase> {};

// Lists 1 and 3 get an entry each, and list 3's entry has state 2. In the BusyPurgedWhenNotWaiting
// case, state 2 is dropped from list 0 but must survive in list 3.
TEST_P(PurgeCalls, IdleAndBusyEntries) {
  const PurgeCase& c = GetParam();
  CCallEntryLists lists;
  for (int s : c.states) lists.AddCall(0, s);
  lists.AddCall(1, 0);  // the other lists are not purged
  lists.AddCall(3, 2);
  EXPECT_EQ(lists.PurgeCalls(c.onlyWhenIdle, c.dropAll), c.result);
  EXPECT_EQ(States(lists, 0), c.left);
  EXPECT_EQ(States(lists, 1), std::vector<int>{0});
  EXPECT_EQ(States(lists, 3), std::vector<int>{2});
}

// None of these states makes an idle-only purge back off. That purge keeps just 4, 8, 15 and 21,
// in their original order, and drops the rest, including -1.
const std::vector<int> kIdleMix{0, 4, 13, 8, 14, 15, 21, 22, 96, 98, 108, 110, -1};
const std::vector<int> kIdleMixKept{4, 8, 15, 21};

// When onlyWhenIdle is set and a listed busy state is present, PurgeCalls returns false and leaves
// list 0 untouched, even with dropAll. Without onlyWhenIdle the same states are purged and the
// call returns true. An empty list also returns true.
INSTANTIATE_TEST_SUITE_P(
    Cases, PurgeCalls,
    ::testing::Values(PurgeCase{"IdleKeepsTheWantedInOrder", kIdleMix, true, false, true, kIdleMixKept},
                      PurgeCase{"IdleDropAll", kIdleMix, true, true, true, {}},
                      PurgeCase{"BusyState1Waits", {4, 0, 1}, true, false, false, {4, 0, 1}},
                      PurgeCase{"BusyState3Waits", {3}, true, true, false, {3}},
                      PurgeCase{"BusyState5Waits", {20, 5}, true, false, false, {20, 5}},
                      PurgeCase{"BusyState7Waits", {7}, true, false, false, {7}},
                      PurgeCase{"BusyState9Waits", {9}, true, false, false, {9}},
                      PurgeCase{"BusyState12Waits", {12, 16}, true, false, false, {12, 16}},
                      PurgeCase{"BusyState97Waits", {97}, true, false, false, {97}},
                      PurgeCase{"BusyState109Waits", {109}, true, false, false, {109}},
                      PurgeCase{"BusyPurgedWhenNotWaiting", {2, 4, 10, 17}, false, false, true, {4, 17}},
                      PurgeCase{"BusyDroppedWithAll", {2, 4, 10, 17}, false, true, true, {}},
                      PurgeCase{"EmptyList", {}, true, false, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CallEntryLists, FreeCallTakesTheEntryFromItsOwnList) {
  CCallEntryLists lists;
  lists.AddCall(0, 1);
  // The reference from AddCall is kept across two further AddCall calls and then passed to
  // FreeCall, so those adds must not invalidate it.
  CallEntry& middle = lists.AddCall(2, 5);
  lists.AddCall(2, 6);
  lists.AddCall(2, 7);
  lists.FreeCall(middle);
  EXPECT_EQ(States(lists, 2), (std::vector<int>{6, 7}));
  // This entry was never added to any list, so FreeCall must leave every list as it was.
  CallEntry stranger;
  lists.FreeCall(stranger);
  EXPECT_EQ(States(lists, 0), std::vector<int>{1});
  EXPECT_EQ(States(lists, 2), (std::vector<int>{6, 7}));
}

TEST(CallEntryLists, FreeAllEmptiesEveryListAndTheTexts) {
  CCallEntryLists lists;
  for (int list = 0; list < CCallEntryLists::kListCount; ++list) {
    lists.AddCall(list, 1);  // at work: freed all the same
    lists.AddCall(list, 4);
  }
  lists.AddText("first");
  lists.AddText("second");
  lists.FreeTexts();
  EXPECT_TRUE(lists.Texts().empty());
  lists.AddText("third");
  lists.FreeAll();
  for (int list = 0; list < CCallEntryLists::kListCount; ++list) EXPECT_TRUE(lists.Calls(list).empty()) << list;
  EXPECT_TRUE(lists.Texts().empty());
}

}  // namespace
}  // namespace korv
