// A site database that cannot be read for a moment (its index held by a peer, a record the
// suite's editor is rewriting, a data file it is replacing, a read that fails) answers that the
// site cannot be read now, never that the database does not hold it: nothing of that answer is
// kept, the first ask after the moment reads the site, and the alarm list shows the site of a
// node it listed meanwhile once a retry reads it.
#include "app/core/SiteDatabaseLookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/AlarmList.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/support/SiteOutages.h"
#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteDatabaseFormat.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"
#include "store/text/LanguageTable.h"

namespace korv {
namespace {

using namespace test;

constexpr StampBytes kStamp{0, 0, 10, 14, 11, 23};

class UnreadableSitesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
    DefaultFileEnvironment().errorLogPath = ErrorLog();
    CSiteDatabaseWriter writer(dir.Path(), "loggerdb");
    writer.Add("_ABC001", *MakeSite(settings, "_ABC001", "Reservoir inlet"));
    writer.Add("_DEF002", *MakeSite(settings, "_DEF002", "Pump house"), InDataFile(1));
    ASSERT_TRUE(writer.Write());
  }
  void TearDown() override { DefaultFileEnvironment().errorLogPath = savedErrorLog_; }

  SiteAnswer Find(IAlarmSiteLookup& lookup, const std::string& id) {
    AlarmSiteFacts facts;
    const SiteAnswer answer = lookup.FindSite(id, 0, record, facts);
    if (answer == SiteAnswer::kFound) {
      EXPECT_EQ(SiteId(record), id);
    }
    return answer;
  }
  static SiteAnswer Channels(IAlarmSiteLookup& lookup, const std::string& id) {
    AlarmSiteChannels site;
    return lookup.FindSiteChannels(id, site);
  }
  std::string ErrorLog() const { return dir / "FileErrors.txt"; }
  std::size_t ErrorLines() const {
    std::ifstream log(ErrorLog());
    std::size_t lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    return lines;
  }

  ScratchFolder dir;
  SiteSettings settings = TestSiteSettings(dir.Path());
  SiteRecord record{};

 private:
  std::string savedErrorLog_ = DefaultFileEnvironment().errorLogPath;
};

class UnreadableSiteOutageTest : public UnreadableSitesTest, public ::testing::WithParamInterface<SiteOutageCase> {
 protected:
  std::unique_ptr<SiteOutage> BeginOutage() {
    return GetParam().begin(dir.Path(), SiteRecordMiddle(settings, dir.Path(), "_ABC001"));
  }
  SiteAnswer OtherSite() const { return GetParam().wholeDatabase ? SiteAnswer::kUnreadable : SiteAnswer::kFound; }
  SiteAnswer NoSuchSite() const { return GetParam().wholeDatabase ? SiteAnswer::kUnreadable : SiteAnswer::kNotFound; }
  // What a load asks of the site, the other data file's site and one the database does not hold.
  static std::vector<SiteAnswer> LoadAnswers(IAlarmSiteLookup& lookup) {
    return {Channels(lookup, "_ABC001"), Channels(lookup, "_DEF002"), Channels(lookup, "_NOP001")};
  }
  std::vector<SiteAnswer> DuringOutage() const { return {SiteAnswer::kUnreadable, OtherSite(), NoSuchSite()}; }
  const std::vector<SiteAnswer> afterOutage = {SiteAnswer::kFound, SiteAnswer::kFound, SiteAnswer::kNotFound};
};

TEST_P(UnreadableSiteOutageTest, EveryAskDuringItIsUnreadableAndTheFirstAfterItFindsTheSite) {
  CSiteDatabaseLookup lookup(settings);
  {
    const std::unique_ptr<SiteOutage> outage = BeginOutage();
    for (int ask = 0; ask < 2; ++ask) {
      SCOPED_TRACE(ask == 0 ? "first ask" : "asked again");
      EXPECT_EQ(Find(lookup, "_ABC001"), SiteAnswer::kUnreadable);
      EXPECT_EQ(Channels(lookup, "_ABC001"), SiteAnswer::kUnreadable);
    }
    EXPECT_EQ(Find(lookup, "_DEF002"), OtherSite());
    EXPECT_EQ(Find(lookup, "_NOP001"), NoSuchSite());
  }
  EXPECT_EQ(Find(lookup, "_ABC001"), SiteAnswer::kFound);
  EXPECT_EQ(Channels(lookup, "_ABC001"), SiteAnswer::kFound);
}

// A load keeps what it reads for the rest of it, and holds the database's files open: neither the
// answer nor the failed open or read is kept.
TEST_P(UnreadableSiteOutageTest, TheLoadItBeganInReadsTheSiteOnceItEnds) {
  CSiteDatabaseLookup lookup(settings);
  lookup.BeginBatch();
  {
    const std::unique_ptr<SiteOutage> outage = BeginOutage();
    EXPECT_EQ(LoadAnswers(lookup), DuringOutage());
    EXPECT_EQ(Find(lookup, "_ABC001"), SiteAnswer::kUnreadable);
    EXPECT_EQ(lookup.StandingChannels("_ABC001"), nullptr);
  }
  EXPECT_EQ(LoadAnswers(lookup), afterOutage);
  EXPECT_EQ(Find(lookup, "_ABC001"), SiteAnswer::kFound);
  lookup.EndBatch();
}

// The next load takes every answer the last one kept as it is while the database stands (the
// outage changes neither its index nor its change marker): it holds no answer for the site.
TEST_P(UnreadableSiteOutageTest, TheNextLoadReadsTheSiteTheLastCouldNot) {
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the database has settled
  CSiteDatabaseLookup lookup(settings);
  lookup.BeginBatch();
  {
    const std::unique_ptr<SiteOutage> outage = BeginOutage();
    EXPECT_EQ(LoadAnswers(lookup), DuringOutage());
  }
  lookup.EndBatch();
  ASSERT_TRUE(lookup.Stands());
  lookup.BeginBatch();
  EXPECT_EQ(lookup.StandingChannels("_ABC001"), nullptr);
  EXPECT_EQ(LoadAnswers(lookup), afterOutage);
  lookup.EndBatch();
}

// Loaded or appended while the site cannot be read, a node shows an unknown site and waits; the
// first retry after the outage shows its site and tells the grid.
TEST_P(UnreadableSiteOutageTest, NodesListedDuringItShowTheirSiteAfterTheFirstRetryThatReadsIt) {
  WriteBytes(dir / "alarmin.adt", StoreFile({StoreRecord(Alarm("_ABC001", kStamp, 1, 0)),
                                             StoreRecord(Alarm("_NOP001", kStamp, 1, 0)),
                                             StoreRecord(Alarm("_ABC001", kStamp, 2, 1))}));
  CLanguageTable texts;
  texts.Resize(1100);
  texts.SetText("Unknown site", 891);
  AlarmListSettings s;
  s.dataFolder = dir.Path();
  s.lostRequestLog = [](const std::string&) {};
  CAlarmList list(s, texts, std::make_unique<CSiteDatabaseLookup>(settings));
  std::vector<int> changed;
  list.SetObserver([&changed](AlarmListChange change, int position) {
    if (change == AlarmListChange::kChanged) changed.push_back(position);
  });
  auto descriptions = [&list] {
    std::vector<std::string> shown;
    for (AlarmListNode* n = list.First(); n; n = list.Next()) shown.push_back(n->SiteDescription());
    return shown;
  };
  SiteAnswer appended = SiteAnswer::kFound;
  {
    const std::unique_ptr<SiteOutage> outage = BeginOutage();
    list.Load(true, false, 0, 0);
    ASSERT_NE(list.Append(Alarm("_ABC001", kStamp, 3, 2), record, appended), nullptr);
    EXPECT_EQ(list.RetryUnreadSites(), 0);
    EXPECT_EQ(descriptions(), std::vector<std::string>(4, "Unknown site"));
  }
  EXPECT_EQ(appended, SiteAnswer::kUnreadable);
  EXPECT_TRUE(changed.empty());
  // A site the database does not hold could not be told either while the index was held.
  const std::vector<int> waited = GetParam().wholeDatabase ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{0, 2, 3};
  EXPECT_EQ(list.RetryUnreadSites(), static_cast<int>(waited.size()));
  EXPECT_EQ(descriptions(),
            (std::vector<std::string>{"Reservoir inlet", "Unknown site", "Reservoir inlet", "Reservoir inlet"}));
  EXPECT_EQ(changed, waited);
  EXPECT_EQ(list.RetryUnreadSites(), 0);
}

INSTANTIATE_TEST_SUITE_P(Outages, UnreadableSiteOutageTest, ::testing::ValuesIn(kSiteOutages),
                         [](const auto& info) { return std::string(info.param.name); });

// Every ask that meets a peer holding the index is one quick try: the window's thread asks (the
// core and the list ask every second) and never waits for the holder, and nothing is logged for a
// hold that passes; the first ask after the hold answers again.
TEST_F(UnreadableSitesTest, EveryAskWhileAPeerHoldsTheIndexIsOneQuickTry) {
  int waits = 0;
  DefaultFileEnvironment().sleep = [&waits](std::chrono::milliseconds) { ++waits; };
  CSiteDatabaseLookup lookup(settings);
  auto held = std::make_unique<IndexHeldOutage>(dir.Path());
  const std::size_t logged = ErrorLines();
  EXPECT_EQ(Find(lookup, "_ABC001"), SiteAnswer::kUnreadable);
  EXPECT_EQ(Find(lookup, "_ABC001"), SiteAnswer::kUnreadable);
  EXPECT_EQ(Channels(lookup, "_DEF002"), SiteAnswer::kUnreadable);
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(ErrorLines(), logged) << "the quick tries log nothing";
  held.reset();
  EXPECT_EQ(Find(lookup, "_ABC001"), SiteAnswer::kFound);
  held = std::make_unique<IndexHeldOutage>(dir.Path());
  EXPECT_EQ(Find(lookup, "_ABC001"), SiteAnswer::kUnreadable);
  EXPECT_EQ(waits, 0) << "the next outage is not waited for either";
}

// Within a load the held index is never waited for, at no site.
TEST_F(UnreadableSitesTest, ALoadNeverWaitsForAHeldIndex) {
  int waits = 0;
  DefaultFileEnvironment().sleep = [&waits](std::chrono::milliseconds) { ++waits; };
  CSiteDatabaseLookup lookup(settings);
  const IndexHeldOutage held(dir.Path());
  lookup.BeginBatch();
  for (const char* id : {"_ABC001", "_DEF002", "_NOP001", "_ABC001"}) {
    EXPECT_EQ(Channels(lookup, id), SiteAnswer::kUnreadable) << id;
  }
  EXPECT_EQ(waits, 0);
  lookup.EndBatch();
}

}  // namespace
}  // namespace korv
