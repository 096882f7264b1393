// A reload pairs the list shown with the list just loaded; at a million alarms the walk is split
// into pieces that run side by side. However it is split, the pairing must be the one a plain walk
// gives (checked against a map of store offsets) and the order kept from it the stable sort of the
// new list, with lists small enough that every piece boundary falls among deleted, appended and
// changed alarms.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/gui/grid/AlarmSort.h"
#include "app/gui/grid/GridTestWorld.h"
#include "app/gui/grid/KeptSortOrder.h"
#include "app/gui/grid/ListPairing.h"
#include "app/gui/support/QtEnvironment.h"

namespace korv {
namespace {

using namespace test;

std::vector<AlarmRecord> Alarms(int count, int firstSite = 0) {
  std::vector<AlarmRecord> alarms;
  for (int i = 0; i < count; ++i) {
    alarms.push_back(Alarm("S" + std::to_string(firstSite + i % 7), i % 3 ? kMon : kTue,
                           static_cast<std::uint8_t>(2 + i % 4), static_cast<std::uint8_t>(i % 5)));
  }
  return alarms;
}

struct StoreChange {
  const char* name;
  std::vector<AlarmRecord> alarms;  // the store after the change
  std::vector<int> deleted;
};
void PrintTo(const StoreChange& c, std::ostream* os) { *os << c.name; }

std::vector<AlarmRecord> Appended(int count, int more) {
  std::vector<AlarmRecord> alarms = Alarms(count);
  const std::vector<AlarmRecord> extra = Alarms(more, 50);
  alarms.insert(alarms.end(), extra.begin(), extra.end());
  return alarms;
}

std::vector<AlarmRecord> OneRewritten(int count, int at) {
  std::vector<AlarmRecord> alarms = Alarms(count);
  alarms[static_cast<std::size_t>(at)] = Alarm("ZZ9", kTue, 7, 9);
  return alarms;
}

constexpr int kListed = 40;

const StoreChange kStoreChanges[] = {
    {"Unchanged", Alarms(kListed), {}},
    {"Appended", Appended(kListed, 9), {}},
    {"DeletedHereAndThere", Alarms(kListed), {0, 1, 13, 14, 15, 26, 39}},
    {"DeletedAndAppended", Appended(kListed, 3), {5, 20, 21, 22, 38}},
    {"AllDeleted", Alarms(kListed), [] { std::vector<int> all; for (int i = 0; i < kListed; ++i) all.push_back(i); return all; }()},
    {"OneRewrittenWithOtherValues", OneRewritten(kListed, 17), {}},
};

// What a plain walk gives: each old alarm's partner is the new alarm at the same store offset;
// none at all when a partner sorts by another value now.
std::optional<ListPairing> PairedByOffsets(const CAlarmList& oldList, const CAlarmList& newList, int column) {
  std::map<std::int64_t, int> newAt;
  for (int j = 0; j < newList.GetCount(); ++j) newAt[newList.NodeAt(j)->storeOffset] = j;
  ListPairing pairing;
  std::vector<bool> paired(static_cast<std::size_t>(newList.GetCount()), false);
  for (int i = 0; i < oldList.GetCount(); ++i) {
    const auto found = newAt.find(oldList.NodeAt(i)->storeOffset);
    const int j = found == newAt.end() ? -1 : found->second;
    if (j >= 0 && !SortsAlike(column, oldList.NodeAt(i), newList.NodeAt(j))) return std::nullopt;
    pairing.newOfOld.push_back(j);
    pairing.same = pairing.same && j == i;
    if (j >= 0) paired[static_cast<std::size_t>(j)] = true;
  }
  for (std::size_t j = 0; j < paired.size(); ++j) {
    if (!paired[j]) pairing.added.push_back(j);
  }
  pairing.same = pairing.same && pairing.added.empty() && oldList.GetCount() == newList.GetCount();
  return pairing;
}

class ListPairingTest : public ::testing::TestWithParam<StoreChange> {
 protected:
  std::unique_ptr<CAlarmList> Loaded() {
    std::unique_ptr<CAlarmList> list = w.core->NewAlarmList();
    list->Load(true, false, 0, 0);
    return list;
  }
  GridWorld w;
};

TEST_P(ListPairingTest, EverySplitPairsAsOneWalkDoes) {
  w.WriteStore(Alarms(kListed));
  const std::unique_ptr<CAlarmList> oldList = Loaded();
  ASSERT_EQ(oldList->GetCount(), kListed);
  w.WriteStore(GetParam().alarms, GetParam().deleted);
  const std::unique_ptr<CAlarmList> newList = Loaded();
  for (int column = 0; column < kAlarmGridColumnCount; ++column) {
    const std::optional<ListPairing> expected = PairedByOffsets(*oldList, *newList, column);
    for (unsigned pieces = 1; pieces <= 9; ++pieces) {
      SCOPED_TRACE("column " + std::to_string(column) + ", " + std::to_string(pieces) + " pieces");
      const std::optional<ListPairing> paired = PairLists(*oldList, *newList, column, pieces);
      ASSERT_EQ(paired.has_value(), expected.has_value());
      if (!expected) continue;
      EXPECT_EQ(paired->newOfOld, expected->newOfOld);
      EXPECT_EQ(paired->added, expected->added);
      EXPECT_EQ(paired->same, expected->same);
    }
  }
}

// The order kept from the rows shown, however the pairing is split, is the stable sort of the new
// list (when it can be kept at all; an alarm that sorts by another value now sorts afresh).
TEST_P(ListPairingTest, EverySplitKeepsTheStableSortOfTheNewList) {
  w.WriteStore(Alarms(kListed));
  const std::unique_ptr<CAlarmList> oldList = Loaded();
  w.WriteStore(GetParam().alarms, GetParam().deleted);
  const std::unique_ptr<CAlarmList> newList = Loaded();
  for (int column = 0; column < kAlarmGridColumnCount; ++column) {
    for (int state = 1; state <= 2; ++state) {
      const std::vector<std::size_t> shown = ReloadSortOrder(*oldList, column, state);
      const std::vector<std::size_t> sorted = ReloadSortOrder(*newList, column, state);
      const bool keepable = PairedByOffsets(*oldList, *newList, column).has_value();
      for (unsigned pieces = 1; pieces <= 9; ++pieces) {
        SCOPED_TRACE("column " + std::to_string(column) + " state " + std::to_string(state) + ", " +
                     std::to_string(pieces) + " pieces");
        const std::optional<std::vector<std::size_t>> kept = KeptSortOrder(shown, *oldList, *newList, column, state, pieces);
        ASSERT_EQ(kept.has_value(), keepable);
        if (kept) {
          EXPECT_EQ(*kept, sorted);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, ListPairingTest, ::testing::ValuesIn(kStoreChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// A list shown before any alarm came pairs with a full one: every alarm is new.
TEST(ListPairing, AnEmptyOldListPairsEveryNewAlarmAsAdded) {
  GridWorld w;
  w.WriteStore({});
  std::unique_ptr<CAlarmList> empty = w.core->NewAlarmList();
  empty->Load(true, false, 0, 0);
  w.WriteStore(Alarms(12));
  std::unique_ptr<CAlarmList> full = w.core->NewAlarmList();
  full->Load(true, false, 0, 0);
  for (unsigned pieces = 1; pieces <= 3; ++pieces) {
    const std::optional<ListPairing> paired = PairLists(*empty, *full, 5, pieces);
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->added.size(), 12u);
    EXPECT_FALSE(paired->same);
  }
}

}  // namespace
}  // namespace korv
