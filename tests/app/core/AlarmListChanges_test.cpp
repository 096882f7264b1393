// The list's indexed access and its change notices by position, which the grid follows instead
// of walking the list's cursor.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/core/AlarmList.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmStoreBytes.h"
#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"
#include "store/text/LanguageTable.h"

namespace korv {
namespace {

using namespace test;
using Notice = std::pair<AlarmListChange, int>;

// Every alarm the fixture appends carries this one stamp, so the alarms differ only in their site
// text and acknowledgement.
constexpr StampBytes kStamp{0, 0, 10, 14, 11, 23};

class AlarmListChangesTest : public ::testing::Test {
 protected:
  // Builds the list on the scratch folder with a site lookup that holds no sites, and records each
  // notice with its position in the order it arrives.
  AlarmListChangesTest() {
    texts.Resize(1100);
    AlarmListSettings s;
    s.dataFolder = dir.Path();
    s.lostRequestLog = [](const std::string&) {};
    list = std::make_unique<CAlarmList>(s, texts, std::make_unique<FakeSiteLookup>(std::map<std::string, FakeSite, std::less<>>{}));
    list->SetObserver([this](AlarmListChange c, int p) { notices.emplace_back(c, p); });
  }
  // Each append starts its site answer at kNotFound and passes the fixture's site buffer; the
  // tests check the returned node for null.
  AlarmListNode* Append(const std::string& site, std::uint8_t ack = 0) {
    SiteAnswer known = SiteAnswer::kNotFound;
    return list->Append(Alarm(site, kStamp, 5, 1, ack), site_, known);
  }

  ScratchFolder dir;
  CLanguageTable texts;
  std::unique_ptr<CAlarmList> list;
  std::vector<Notice> notices;
  std::array<std::uint8_t, 12476> site_{};
};

TEST_F(AlarmListChangesTest, EveryChangeIsToldByPositionAndTheCursorIsLeftAlone) {
  AlarmListNode* a = Append("SITE001");
  AlarmListNode* b = Append("SITE002", 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(list->NodeAt(0), a);
  EXPECT_EQ(list->NodeAt(1), b);
  EXPECT_EQ(b->position, 1);
  EXPECT_EQ(list->NodeAt(2), nullptr);
  EXPECT_EQ(list->NodeAt(-1), nullptr);

  EXPECT_EQ(list->First(), a);
  // First leaves the cursor on a; neither the acknowledgement nor the delete moves it, so Next
  // still gives b.
  list->Acknowledge(*a);
  EXPECT_TRUE(list->Delete(*b));
  EXPECT_EQ(list->Next(), b) << "indexed access and notices never move the cursor";

  list->Load(true, true, 86400 * 10000, 2000000000);
  EXPECT_EQ(list->GetCount(), 1) << "the deleted record is not loaded";
  // Two inserts at 0 and 1, the acknowledgement as a change at 0, the delete as a removal at 1,
  // then the load as one reload with position -1.
  const std::vector<Notice> expected{{AlarmListChange::kInserted, 0}, {AlarmListChange::kInserted, 1},
                                     {AlarmListChange::kChanged, 0},  {AlarmListChange::kRemoved, 1},
                                     {AlarmListChange::kReloaded, -1}};
  EXPECT_EQ(notices, expected) << "one notice for a whole load, none for its clear";
  EXPECT_EQ(list->NodeAt(0)->position, 0);
}

TEST_F(AlarmListChangesTest, RefusedDeleteAndClearedListAreToldAsTheyHappen) {
  AlarmListNode* a = Append("SITE001");
  notices.clear();
  // A refused delete sends no notice, so Clear's reload is the only one recorded.
  EXPECT_FALSE(list->Delete(*a)) << "an unacknowledged alarm stays";
  list->Clear();
  EXPECT_EQ(notices, (std::vector<Notice>{{AlarmListChange::kReloaded, -1}}));
  // With the observer cleared, later changes send nothing and the count stays at one.
  list->SetObserver(nullptr);
  Append("SITE003");
  EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
}  // namespace korv
