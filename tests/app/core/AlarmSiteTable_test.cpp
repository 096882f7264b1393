/*
 * Exercises CAlarmSiteTable, which maps CAlarmSiteKey values to site pointers, through Set, Find,
 * Prefetch and Clear. Keys are built from bare alarm records, with an optional stray byte after
 * the id. A lookup with such a byte must still land on the entry set without it. The sites live in
 * a deque owned by the fixture, so the pointers the table holds stay valid while more sites are
 * added. The tests cover an empty table, growth past twenty thousand entries, replacing one key's
 * answer, and reuse after Clear.
 */
#include "app/core/AlarmSiteTable.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "app/core/AlarmList.h"
#include "app/core/AlarmRecord.h"

namespace korv {
namespace {

CAlarmSiteKey Key(const std::string& id, std::uint8_t channel, char staleAfterId = '\0') {
  AlarmRecord a{};
  SetAlarmSiteId(a, id);
  // The stray byte goes into the last byte of the id field, past the terminator for these short
  // ids. With the default '\0' the key is a plain one.
  a[AlarmField::siteIdSize - 1] = static_cast<std::uint8_t>(staleAfterId);
  a[AlarmField::channel] = channel;
  return CAlarmSiteKey(a);
}

// The ids run "_S100000", "_S100001" and so on: all the same length and all distinct.
std::string SiteId(int i) { return "_S" + std::to_string(100000 + i); }

class AlarmSiteTableTest : public ::testing::Test {
 protected:
  // emplace_back on a deque never moves earlier elements, so every pointer already handed to the
  // table stays good.
  const AlarmListSite* NewSite() { return &sites.emplace_back(); }

  CAlarmSiteTable<AlarmListSite> table;
  std::deque<AlarmListSite> sites;
};

TEST_F(AlarmSiteTableTest, AnEmptyTableFindsNothing) {
  table.Prefetch(Key("_ABC001", 1));
  EXPECT_EQ(table.Find(Key("_ABC001", 1)), nullptr);
  EXPECT_EQ(table.Find(CAlarmSiteKey()), nullptr);
}

// A load meets tens of thousands of sites and channels: the table grows many times and keeps
// every entry, and keys it never saw stay unknown.
TEST_F(AlarmSiteTableTest, EverySetKeyIsFoundAfterManyGrowths) {
  constexpr int kSites = 20000;
  std::vector<const AlarmListSite*> set;
  for (int i = 0; i < kSites; ++i) {
    set.push_back(NewSite());
    // The channel cycles 0, 1, 2, 3, so neighbouring sites differ in both id and channel.
    table.Set(Key(SiteId(i), static_cast<std::uint8_t>(i % 4)), set.back());
  }
  for (int i = 0; i < kSites; ++i) {
    // The lookup key carries the stray 'x' after the id. A hit therefore shows that the table
    // ignores bytes after the terminator.
    const CAlarmSiteKey key = Key(SiteId(i), static_cast<std::uint8_t>(i % 4), 'x');
    table.Prefetch(key);
    ASSERT_EQ(table.Find(key), set[static_cast<std::size_t>(i)]) << SiteId(i);
    // The channel i % 4 + 1 was never set for this id: for i = 0 it is channel 1, which only
    // "_S100001" has, and for i % 4 == 3 it is channel 4.
    ASSERT_EQ(table.Find(Key(SiteId(i), static_cast<std::uint8_t>(i % 4 + 1))), nullptr) << SiteId(i) << " other channel";
  }
  EXPECT_EQ(table.Find(Key(SiteId(kSites), 0)), nullptr);
  EXPECT_EQ(table.Find(Key("_s100001", 1)), nullptr) << "another case is another key";
}

// A site changed in the database gets a new answer: the key's later answer replaces the earlier
// one and leaves the other keys alone.
TEST_F(AlarmSiteTableTest, SetReplacesTheKeysAnswer) {
  for (int i = 0; i < 100; ++i) table.Set(Key(SiteId(i), 0), NewSite());
  const AlarmListSite* before = table.Find(Key(SiteId(42), 0));
  const AlarmListSite* other = table.Find(Key(SiteId(43), 0));
  const AlarmListSite* after = NewSite();
  // Key 42 is overwritten 299 times with fresh sites and last with after. Only the final value may
  // remain, and the 99 other keys must survive the churn.
  for (int round = 0; round < 300; ++round) table.Set(Key(SiteId(42), 0), round + 1 < 300 ? NewSite() : after);
  EXPECT_NE(before, after);
  EXPECT_EQ(table.Find(Key(SiteId(42), 0)), after);
  EXPECT_EQ(table.Find(Key(SiteId(43), 0)), other);
  for (int i = 0; i < 100; ++i) EXPECT_NE(table.Find(Key(SiteId(i), 0)), nullptr) << SiteId(i);
}

TEST_F(AlarmSiteTableTest, ClearForgetsEveryKeyAndTheTableServesAgain) {
  for (int i = 0; i < 1000; ++i) table.Set(Key(SiteId(i), 1), NewSite());
  table.Clear();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(table.Find(Key(SiteId(i), 1)), nullptr) << SiteId(i);
  const AlarmListSite* again = NewSite();
  table.Set(Key(SiteId(5), 1), again);
  EXPECT_EQ(table.Find(Key(SiteId(5), 1)), again);
  EXPECT_EQ(table.Find(Key(SiteId(6), 1)), nullptr);
}

}  // namespace
}  // namespace korv
