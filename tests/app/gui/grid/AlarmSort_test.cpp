// The orders of the alarm grid's columns: the comparisons are strict weak orderings (the same
// answer whichever operand comes first), and every column sorts the way its state says.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "app/gui/grid/AlarmSort.h"
#include "app/support/AlarmStoreBytes.h"

namespace korv {
namespace {

using namespace test;

// Deques are used because emplace_back on a deque keeps earlier elements in place. The references
// Add returns, and the site pointers stored in nodes, therefore stay valid while more are added.
struct Nodes {
  AlarmListNode& Add(const std::string& site, StampBytes stamp, std::uint8_t type, std::uint8_t channel,
                     std::uint8_t ack, const std::string* name, const std::string* description) {
    AlarmListNode& n = nodes.emplace_back();
    n.alarm = Alarm(site, stamp, type, channel, ack);
    // Each node gets a site record of its own. The name and description strings are only pointed
    // to, so the caller's strings must outlive the Nodes.
    n.site = &sites.emplace_back(AlarmListSite{true, true, 255, description, name});
    return n;
  }
  std::deque<AlarmListNode> nodes;
  std::deque<AlarmListSite> sites;
};

// The comparisons may return any negative or positive number, so results are reduced to -1, 0 or 1
// before being matched against the expected sign.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(AlarmCompare, SiteIdsCompareTheSameWhicheverOperandComesFirst) {
  struct Case {
    const char *a, *b;
    int expected;
  };
  const Case cases[] = {
      {"AB_1", "AB01", -1},  // '_' sorts before every other character
      {"ABC", "ABCD", -1},   // a shorter id first, as if padded with terminators
      {"AB_", "AB", -1},     // '_' below the terminator
      {"ab1", "AB1", 1},     // site ids are compared by their bytes
      {"SITE001", "SITE001", 0},
  };
  Nodes n;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const AlarmListNode& a = n.Add(c.a, {}, 1, 0, 0, nullptr, nullptr);
    const AlarmListNode& b = n.Add(c.b, {}, 1, 0, 0, nullptr, nullptr);
    // Swapping the operands must negate the sign, and sort data 2 instead of 1 must leave it
    // unchanged.
    EXPECT_EQ(Sign(CompareSiteId(&a, &b, 1)), c.expected);
    EXPECT_EQ(Sign(CompareSiteId(&b, &a, 1)), -c.expected);
    EXPECT_EQ(Sign(CompareSiteId(&a, &b, 2)), c.expected) << "the sort data never changes the answer";
  }
}

TEST(AlarmCompare, TextsIgnoreCaseAndAMissingTextIsEmpty) {
  const std::string pump = "pump", Pump = "PUMP", pumps = "Pumps", empty;
  Nodes n;
  const AlarmListNode& a = n.Add("S1", {}, 1, 0, 0, &pump, &pump);
  const AlarmListNode& b = n.Add("S2", {}, 1, 0, 0, &Pump, &pumps);
  const AlarmListNode& none = n.Add("S3", {}, 1, 0, 0, nullptr, nullptr);
  const AlarmListNode& blank = n.Add("S4", {}, 1, 0, 0, &empty, &empty);
  // Case is ignored, so the names pump and PUMP tie, while the description pump sorts before Pumps
  // as a prefix of it.
  EXPECT_EQ(CompareChannelName(&a, &b, 1), 0);
  EXPECT_LT(CompareSiteDescription(&a, &b, 1), 0);
  EXPECT_GT(CompareSiteDescription(&b, &a, 2), 0);
  EXPECT_LT(CompareChannelName(&none, &a, 1), 0) << "a missing text is not equal to everything";
  EXPECT_GT(CompareChannelName(&a, &none, 1), 0);
  // A null pointer and an empty string compare equal, so a missing text behaves as an empty one.
  EXPECT_EQ(CompareChannelName(&none, &blank, 1), 0);
}

// The order each column and state gives, for alarms chosen so that every column differs.
struct OrderCase {
  const char* name;
  int column;
  int state;
  std::vector<std::string> sites;
};
// Cases show by name in test listings.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class AlarmColumnOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(AlarmColumnOrder, SortsAsItsStateSays) {
  const OrderCase& c = GetParam();
  const std::string alpha = "alpha", Beta = "Beta", gamma = "gamma";
  Nodes n;
  // The rows differ in every column: third stamp bytes 10, 9 and 11; types 5, 5 with 0x80 set, and
  // 7; channels 0, 255 and 3; acknowledgement 1, 0 and 0. For TimeLatestFirst the highest third
  // byte comes first, giving _AB2, AB01, AB_1.
  std::vector<const AlarmListNode*> rows = {
      &n.Add("AB01", {0, 0, 10, 14, 11, 23}, 5, 0, 1, &Beta, &gamma),
      &n.Add("AB_1", {0, 0, 9, 14, 11, 23}, 5 | 0x80, 255, 0, &gamma, &alpha),
      &n.Add("_AB2", {0, 0, 11, 14, 11, 23}, 7, 3, 0, &alpha, &Beta),
  };
  // Column 7 has no comparison (see the last test), so the cases cover only columns 0 to 6.
  const AlarmCompare compare = AlarmColumnComparison(c.column);
  ASSERT_NE(compare, nullptr);
  const bool ascending = c.state == 1;
  // The three-way result becomes a less-than: state 1 puts negative results first, and state 2
  // puts positive ones first. stable_sort matters for the state column, where AB_1 and _AB2 tie
  // and keep their input order in both directions.
  std::stable_sort(rows.begin(), rows.end(), [&](const AlarmListNode* x, const AlarmListNode* y) {
    const int r = compare(x, y, c.state);
    return ascending ? r < 0 : r > 0;
  });
  std::vector<std::string> sites;
  for (const AlarmListNode* r : rows) sites.push_back(AlarmSiteId(r->alarm));
  EXPECT_EQ(sites, c.sites);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, AlarmColumnOrder,
    ::testing::Values(
        OrderCase{"StateAcknowledgedFirst", 0, 1, {"AB01", "AB_1", "_AB2"}},
        OrderCase{"StateReversed", 0, 2, {"AB_1", "_AB2", "AB01"}},
        OrderCase{"SiteIdUnderscoreFirst", 1, 1, {"_AB2", "AB_1", "AB01"}},
        OrderCase{"SiteIdReversed", 1, 2, {"AB01", "AB_1", "_AB2"}},
        OrderCase{"TypeHighestFirstFlagLast", 2, 1, {"_AB2", "AB01", "AB_1"}},
        OrderCase{"TypeReversed", 2, 2, {"AB_1", "AB01", "_AB2"}},
        OrderCase{"ChannelHighestFirstNoneLast", 3, 1, {"_AB2", "AB01", "AB_1"}},
        OrderCase{"ChannelReversed", 3, 2, {"AB_1", "AB01", "_AB2"}},
        OrderCase{"ChannelNameAlphabetical", 4, 1, {"_AB2", "AB01", "AB_1"}},
        OrderCase{"ChannelNameReversed", 4, 2, {"AB_1", "AB01", "_AB2"}},
        OrderCase{"TimeLatestFirst", 5, 1, {"_AB2", "AB01", "AB_1"}},
        OrderCase{"TimeEarliestFirst", 5, 2, {"AB_1", "AB01", "_AB2"}},
        OrderCase{"DescriptionAlphabetical", 6, 1, {"AB_1", "_AB2", "AB01"}},
        OrderCase{"DescriptionReversed", 6, 2, {"AB01", "_AB2", "AB_1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A new state starts on column 5 in state 1. A second argument of 1 is a click: on the current
// column it toggles between states 1 and 2, and on another column it starts that column at 1 and
// sets the old one to 0. An argument of 0 returns the current state unchanged.
TEST(AlarmSortState, ClicksToggleAndOtherColumnsStartAgain) {
  CAlarmSortState s;
  EXPECT_EQ(s.Column(), 5);
  EXPECT_EQ(s.State(5), 1);
  EXPECT_EQ(s.Advance(5, 0, 7), 1) << "a reload keeps the direction";
  EXPECT_EQ(s.Advance(2, 1, 7), 1) << "first click on another column";
  EXPECT_EQ(s.State(5), 0);
  EXPECT_EQ(s.Advance(2, 1, 7), 2);
  EXPECT_EQ(s.Advance(2, 1, 7), 1);
  EXPECT_EQ(s.Advance(2, 1, 7), 2);
  EXPECT_EQ(s.Advance(2, 0, 7), 2);
  EXPECT_EQ(s.Advance(4, 1, 7), 1);
  EXPECT_EQ(s.Advance(2, 1, 7), 1) << "coming back starts again at state 1";
  EXPECT_EQ(s.Column(), 2);
  EXPECT_EQ(AlarmColumnComparison(7), nullptr);
}

}  // namespace
}  // namespace korv
