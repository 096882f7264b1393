#include "app/core/SiteDatabaseLookup.h"

#include <gtest/gtest.h>

#include "app/core/AlarmList.h"
#include "app/support/AlarmStoreBytes.h"
#include "store/text/LanguageTable.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteRecord.h"
#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"

namespace korv {
namespace {

using namespace test;

class SiteDatabaseLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
    auto site = MakeSite(settings, "_ABC001", "Reservoir inlet");
    (*site)[SiteField::loggerType] = 42;
    SetSiteChannelName(*site, 1, "Own name", 150);
    CSiteDatabaseWriter writer(dir.Path(), "loggerdb");
    writer.Add("_ABC001", *site);
    ASSERT_TRUE(writer.Write());
  }
  struct Answer {
    bool found;
    AlarmSiteFacts facts;
  };
  Answer Find(CSiteDatabaseLookup& lookup, const std::string& id, std::uint8_t channel) {
    Answer a{};
    a.found = lookup.FindSite(id, channel, record, a.facts);
    return a;
  }
  ScratchFolder dir;
  SiteSettings settings = TestSiteSettings(dir.Path());
  SiteRecord record{};
};

TEST_F(SiteDatabaseLookupTest, FactsComeFromTheSiteRecord) {
  CSiteDatabaseLookup lookup(settings);
  Answer a = Find(lookup, "_ABC001", 0);
  ASSERT_TRUE(a.found);
  EXPECT_EQ(a.facts.description, "Reservoir inlet");
  EXPECT_EQ(a.facts.channelName, "Text 60") << "a built-in sensor type names the channel";
  EXPECT_EQ(a.facts.loggerType, 42);
  EXPECT_TRUE(a.facts.hasForwardOffice);
  EXPECT_EQ(SiteId(record), "_ABC001");
  EXPECT_EQ(Find(lookup, "_ABC001", 1).facts.channelName, "Own name");
  EXPECT_EQ(Find(lookup, "_ABC001", 255).facts.channelName, "") << "no channel reads no name";
  EXPECT_EQ(Find(lookup, "_ABC001", 16).facts.channelName, "");
  EXPECT_FALSE(Find(lookup, "_NOP001", 0).found);
}

TEST_F(SiteDatabaseLookupTest, BatchReadsEachSiteOnceAndAnswersAlike) {
  CSiteDatabaseLookup plain(settings);
  CSiteDatabaseLookup batch(settings);
  batch.BeginBatch();
  for (int i = 0; i < 3; ++i) {
    for (const char* id : {"_ABC001", "_NOP001"}) {
      for (std::uint8_t channel : {0, 1, 255}) {
        Answer a = Find(plain, id, channel);
        SiteRecord plainRecord = record;
        Answer b = Find(batch, id, channel);
        EXPECT_EQ(a.found, b.found);
        EXPECT_EQ(a.facts.description, b.facts.description);
        EXPECT_EQ(a.facts.channelName, b.facts.channelName);
        if (a.found) {
          EXPECT_EQ(plainRecord, record);
        }
      }
    }
  }
  EXPECT_EQ(batch.DatabaseReads(), 2);
  batch.EndBatch();
}

TEST_F(SiteDatabaseLookupTest, OfficeRuleDecidesWhetherARemoteInstanceListsTheSite) {
  settings.useOffices = 1;
  CSiteDatabaseLookup lookup(settings);
  EXPECT_FALSE(Find(lookup, "_ABC001", 0).facts.hasForwardOffice);
}

TEST_F(SiteDatabaseLookupTest, AlarmListNamesKnownSitesFromTheDatabase) {
  CLanguageTable texts;
  texts.Resize(1100);
  texts.SetText("Unknown site", 891);
  AlarmListSettings s;
  s.dataFolder = dir.Path();
  CAlarmList list(s, texts, std::make_unique<CSiteDatabaseLookup>(settings));
  WriteBytes(dir / "alarmin.adt", StoreFile({StoreRecord(Alarm("_ABC001", {0, 0, 1, 1, 1, 24}, 1, 1)),
                                             StoreRecord(Alarm("_NOP001", {0, 0, 1, 1, 1, 24}, 1, 1))}));
  list.Load(true, false, 0, 0);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.First()->SiteDescription(), "Reservoir inlet");
  EXPECT_EQ(list.First()->ChannelName(), "Own name");
  EXPECT_EQ(list.First()->SiteImage(), 42);
  EXPECT_EQ(list.Next()->SiteDescription(), "Unknown site");
}

}  // namespace
}  // namespace korv
