#include "app/core/SiteDatabaseLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/AlarmCore.h"
#include "app/core/AlarmList.h"
#include "app/support/AlarmCoreFakes.h"
#include "store/exports/OfficeList.h"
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
    WriteSite("Reservoir inlet");
  }
  void WriteSite(const std::string& description) {
    auto site = MakeSite(settings, "_ABC001", description);
    (*site)[SiteField::loggerType] = 42;
    SetSiteChannelName(*site, 1, "Own name", 150);
    CSiteDatabaseWriter writer(dir.Path(), "loggerdb");
    writer.Add("_ABC001", *site);
    ASSERT_TRUE(writer.Write());
  }
  struct Answer {
    SiteAnswer answer;
    AlarmSiteFacts facts;
  };
  Answer Find(CSiteDatabaseLookup& lookup, const std::string& id, std::uint8_t channel) {
    Answer a{};
    a.answer = lookup.FindSite(id, channel, record, a.facts);
    return a;
  }
  ScratchFolder dir;
  SiteSettings settings = TestSiteSettings(dir.Path());
  SiteRecord record{};
};

TEST_F(SiteDatabaseLookupTest, FactsComeFromTheSiteRecord) {
  CSiteDatabaseLookup lookup(settings);
  Answer a = Find(lookup, "_ABC001", 0);
  ASSERT_EQ(a.answer, SiteAnswer::kFound);
  EXPECT_EQ(a.facts.description, "Reservoir inlet");
  EXPECT_EQ(a.facts.channelName, "Text 60") << "a built-in sensor type names the channel";
  EXPECT_EQ(a.facts.loggerType, 42);
  EXPECT_TRUE(a.facts.hasForwardOffice);
  EXPECT_EQ(SiteId(record), "_ABC001");
  EXPECT_EQ(Find(lookup, "_ABC001", 1).facts.channelName, "Own name");
  EXPECT_EQ(Find(lookup, "_ABC001", 255).facts.channelName, "") << "no channel reads no name";
  EXPECT_EQ(Find(lookup, "_ABC001", 16).facts.channelName, "");
  EXPECT_EQ(Find(lookup, "_NOP001", 0).answer, SiteAnswer::kNotFound);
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
        EXPECT_EQ(a.answer, b.answer);
        EXPECT_EQ(a.facts.description, b.facts.description);
        EXPECT_EQ(a.facts.channelName, b.facts.channelName);
        if (a.answer == SiteAnswer::kFound) {
          EXPECT_EQ(plainRecord, record);
        }
      }
    }
  }
  EXPECT_EQ(batch.DatabaseReads(), 2);
  batch.EndBatch();
}

// A load asks once a site for all channels: the answer is the per-channel answer, in a batch or
// not, with texts kept once for the lookup's life.
TEST_F(SiteDatabaseLookupTest, AllChannelsAtOnceAnswerAsEachChannelAlone) {
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "in a batch" : "outside a batch");
    CSiteDatabaseLookup plain(settings);
    CSiteDatabaseLookup lookup(settings);
    if (batch) lookup.BeginBatch();
    AlarmSiteChannels site;
    ASSERT_EQ(lookup.FindSiteChannels("_abc001", site), SiteAnswer::kFound) << "ids are found without regard to case";
    for (int channel = 0; channel < kSiteChannels; ++channel) {
      Answer a = Find(plain, "_ABC001", static_cast<std::uint8_t>(channel));
      EXPECT_EQ(*(*site.channelNames)[static_cast<std::size_t>(channel)], a.facts.channelName) << channel;
      EXPECT_EQ(*site.description, a.facts.description);
      EXPECT_EQ(site.loggerType, a.facts.loggerType);
      EXPECT_EQ(site.hasForwardOffice, a.facts.hasForwardOffice);
    }
    AlarmSiteChannels again;
    ASSERT_EQ(lookup.FindSiteChannels("_ABC001", again), SiteAnswer::kFound);
    EXPECT_EQ(again.description, site.description) << "one kept copy of each text";
    EXPECT_EQ(again.channelNames, site.channelNames) << "one kept table of the same channel names";
    EXPECT_EQ(lookup.FindSiteChannels("_NOP001", again), SiteAnswer::kNotFound);
  }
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

// A remote instance lists only the sites its offices receive; every other instance lists them all.
TEST_F(SiteDatabaseLookupTest, RemoteLoadListsOnlySitesOfItsOffices) {
  settings.useOffices = 1;  // the site's rule then finds no office
  WriteBytes(dir / "alarmin.adt", StoreFile({StoreRecord(Alarm("_ABC001", {0, 0, 1, 1, 1, 24}, 1, 1)),
                                             StoreRecord(Alarm("_NOP001", {0, 0, 1, 1, 1, 24}, 1, 2))}));
  for (int mode : {kModeNormal, kModeRemote}) {
    SCOPED_TRACE(mode == kModeRemote ? "remote" : "normal");
    AlarmListSettings s;
    s.dataFolder = dir.Path();
    s.mode = mode;
    CLanguageTable texts;
    CAlarmList list(s, texts, std::make_unique<CSiteDatabaseLookup>(settings));
    list.Load(true, false, 0, 0);
    std::vector<std::string> ids;
    for (AlarmListNode* n = list.First(); n; n = list.Next()) ids.push_back(AlarmSiteId(n->alarm));
    const std::vector<std::string> all{"_ABC001", "_NOP001"};
    EXPECT_EQ(ids, mode == kModeRemote ? std::vector<std::string>{"_NOP001"} : all)
        << "an unknown site is listed everywhere";
  }
}

// A load's answers stand for the next load while the database stands and the offices read the
// same: a reload reads no site again, a change of either is read at the next load.
TEST_F(SiteDatabaseLookupTest, LoadsShareWhatTheyReadWhileTheDatabaseStands) {
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the database has settled
  CSiteDatabaseLookup lookup(settings);
  auto load = [&lookup](const std::string& id) {
    lookup.BeginBatch();
    AlarmSiteChannels site;
    const bool found = lookup.FindSiteChannels(id, site) == SiteAnswer::kFound &&
                       lookup.FindSiteChannels("_NOP001", site) == SiteAnswer::kNotFound;
    lookup.FindSiteChannels(id, site);
    lookup.EndBatch();
    return found ? *site.description : std::string("none");
  };
  EXPECT_EQ(load("_ABC001"), "Reservoir inlet");
  EXPECT_EQ(lookup.DatabaseReads(), 2);
  EXPECT_TRUE(lookup.Stands());
  EXPECT_EQ(load("_ABC001"), "Reservoir inlet");
  EXPECT_EQ(lookup.DatabaseReads(), 2) << "the second load reads nothing";

  // A rewritten database reads the site whose data file changed again; the missing one is still
  // missing by the index alone. Other offices read every site again.
  struct Change {
    const char* name;
    std::function<void()> make;
    std::string description;
    int reads;
  };
  const Change changes[] = {
      {"a site rewritten", [this] { WriteSite("Changed inlet"); }, "Changed inlet", 1},
      {"the offices", [this] { ASSERT_TRUE(WriteOfficeList(dir.Path(), {{"North", "North office"}})); }, "Changed inlet", 2},
  };
  for (const Change& change : changes) {
    const int reads = lookup.DatabaseReads();
    change.make();
    EXPECT_EQ(load("_ABC001"), change.description) << change.name;
    EXPECT_EQ(lookup.DatabaseReads(), reads + change.reads) << change.name << ": read again";
  }
  // A data file changed a moment ago may change again within the same time step unseen: every
  // load reads its sites until it has settled.
  const int reads = lookup.DatabaseReads();
  WriteSite("Changed again");
  EXPECT_FALSE(lookup.Stands());
  EXPECT_EQ(load("_ABC001"), "Changed again");
  EXPECT_EQ(load("_ABC001"), "Changed again");
  EXPECT_EQ(lookup.DatabaseReads(), reads + 2);
}

// A load asks for the kept answers from several threads at once: they are what FindSiteChannels
// answers, given only inside a load, never once the site's data file changed, and never read
// anything.
TEST_F(SiteDatabaseLookupTest, AnswersAtHandAreTheKeptOnesAndNoneOnceTheirDataFileChanged) {
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the database has settled
  CSiteDatabaseLookup lookup(settings);
  AlarmSiteChannels site;
  EXPECT_EQ(lookup.StandingChannels("_ABC001"), nullptr) << "outside a load";
  lookup.BeginBatch();
  EXPECT_EQ(lookup.StandingChannels("_ABC001"), nullptr) << "the first load has nothing kept yet";
  ASSERT_EQ(lookup.FindSiteChannels("_ABC001", site), SiteAnswer::kFound);
  ASSERT_EQ(lookup.FindSiteChannels("_NOP001", site), SiteAnswer::kNotFound);
  lookup.EndBatch();

  lookup.BeginBatch();
  const int reads = lookup.DatabaseReads();
  const std::optional<AlarmSiteChannels>* known = lookup.StandingChannels("_ABC001");
  ASSERT_NE(known, nullptr);
  ASSERT_TRUE(known->has_value());
  EXPECT_EQ(*(*known)->description, "Reservoir inlet");
  ASSERT_EQ(lookup.FindSiteChannels("_ABC001", site), SiteAnswer::kFound);
  EXPECT_EQ((*known)->description, site.description);
  EXPECT_EQ((*known)->channelNames, site.channelNames);
  EXPECT_EQ((*known)->loggerType, site.loggerType);
  const std::optional<AlarmSiteChannels>* unknown = lookup.StandingChannels("_NOP001");
  ASSERT_NE(unknown, nullptr) << "a site not in the database is an answer too";
  EXPECT_FALSE(unknown->has_value());
  EXPECT_EQ(lookup.StandingChannels("_abc001"), nullptr) << "an id not asked before";
  EXPECT_EQ(lookup.DatabaseReads(), reads);
  lookup.EndBatch();

  WriteSite("Changed inlet");
  lookup.BeginBatch();
  EXPECT_EQ(lookup.StandingChannels("_ABC001"), nullptr) << "the site's data file changed";
  ASSERT_EQ(lookup.FindSiteChannels("_ABC001", site), SiteAnswer::kFound);
  EXPECT_EQ(*site.description, "Changed inlet");
  lookup.EndBatch();
}

// The suite's editor rewrites the index and the data files it changed, then renews the marker;
// every other data file stays as it was.
class SiteDatabaseLookupAfterChangesTest : public SiteDatabaseLookupTest {
 protected:
  struct Site {
    std::string id;
    std::string description;
    int dataFile;
    bool deleted = false;
  };
  void WriteFiles(std::initializer_list<int> dataFiles, int version = 310) {
    CSiteDatabaseWriter writer(dir.Path(), "loggerdb");
    writer.SetVersion(version);
    for (const Site& site : sites) {
      SiteEntryOptions options = InDataFile(site.dataFile);
      options.deleted = site.deleted;
      writer.Add(site.id, *MakeSite(settings, site.id, site.description), options);
    }
    WriteBytes(dir / "loggerdb.idx", writer.IndexBytes());
    for (int n : dataFiles) WriteBytes(dir / ("loggerdb.00" + std::to_string(n)), writer.DataFileBytes(n));
    WriteBytes(dir / "loggerdb.upd", {});
  }
  Site& SiteOf(const std::string& id) {
    return *std::find_if(sites.begin(), sites.end(), [&id](const Site& s) { return s.id == id; });
  }
  static std::string Described(SiteAnswer answer, const AlarmSiteChannels& site) {
    if (answer == SiteAnswer::kUnreadable) return "unreadable";
    return answer == SiteAnswer::kFound ? *site.description : "none";
  }
  // What one load answers of every asked site: its description, "none" or "unreadable". An answer the lookup
  // gives at hand (as a load asks from several threads) is the one it then gives in order, and that
  // one reads nothing; standing counts them.
  static std::vector<std::string> Load(CSiteDatabaseLookup& lookup, int* standing = nullptr) {
    std::vector<std::string> answers;
    lookup.BeginBatch();
    for (const char* id : {"ALPHA00", "ALPHA01", "BRAVO00", "BRAVO01", "CHARL00", "NEWSI00", "bravo00"}) {
      const std::optional<AlarmSiteChannels>* atHand = lookup.StandingChannels(id);
      const std::optional<std::string> handed =
          atHand ? std::optional<std::string>(*atHand ? *(*atHand)->description : "none") : std::nullopt;
      const int reads = lookup.DatabaseReads();
      AlarmSiteChannels site;
      answers.push_back(Described(lookup.FindSiteChannels(id, site), site));
      if (handed) {
        EXPECT_EQ(*handed, answers.back()) << id;
        EXPECT_EQ(lookup.DatabaseReads(), reads) << id;
        if (standing) ++*standing;
      }
    }
    lookup.EndBatch();
    return answers;
  }
  std::vector<Site> sites{{"ALPHA00", "Alpha", 0}, {"ALPHA01", "Able", 0}, {"BRAVO00", "Bravo", 1},
                          {"BRAVO01", "Baker", 1}, {"CHARL00", "Charlie", 2}};
};

// After every kind of change the kept answers are those of a lookup that reads every site anew,
// while the sites of the data files that did not change are not read again.
TEST_F(SiteDatabaseLookupAfterChangesTest, AnswersAsAFreshLookupAndReadsOnlyWhatChanged) {
  WriteFiles({0, 1, 2});
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // every file has settled
  CSiteDatabaseLookup kept(settings);
  EXPECT_EQ(Load(kept), (std::vector<std::string>{"Alpha", "Able", "Bravo", "Baker", "Charlie", "none", "Bravo"}));
  EXPECT_EQ(kept.DatabaseReads(), 7);

  struct Change {
    const char* name;
    std::function<void()> make;
    int reads;  // -1: not counted
  };
  const Change changes[] = {
      {"a description changed in place",
       [this] {
         SiteOf("BRAVO00").description = "Brave";  // every record keeps its place
         WriteFiles({1});
       },
       3},  // the two sites of data file 1, once for each spelling of the id asked
      {"a site added", [this] { sites.push_back({"NEWSI00", "New site", 2}); WriteFiles({2}); }, -1},
      {"a site deleted", [this] { SiteOf("ALPHA01").deleted = true; WriteFiles({}); }, -1},
      {"a site moved to another data file", [this] { SiteOf("CHARL00").dataFile = 3; WriteFiles({2, 3}); }, -1},
      {"another version", [this] { WriteFiles({}, 300); }, -1},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.make();
    const int reads = kept.DatabaseReads();
    CSiteDatabaseLookup fresh(settings);
    int standing = 0;
    EXPECT_EQ(Load(kept, &standing), Load(fresh));
    if (change.reads >= 0) {
      EXPECT_EQ(kept.DatabaseReads(), reads + change.reads);
      EXPECT_EQ(standing + change.reads, 7) << "every answer not read again was at hand";
    }
  }
  EXPECT_EQ(Load(kept), (std::vector<std::string>{"unreadable", "none", "unreadable", "unreadable", "unreadable",
                                                  "unreadable", "unreadable"}))
      << "a record longer than the version's cannot be read; a deleted one is no site";
}

// The core over the fixture's database, and its reload as the grid makes it.
class CoreSitesTest : public SiteDatabaseLookupTest {
 protected:
  CoreSitesTest() {
    texts.Resize(1100);
    texts.SetText("Unknown site", 891);
  }
  AlarmCoreSettings CoreSettings(const std::string& folder) {
    AlarmCoreSettings s;
    s.list.dataFolder = folder;
    s.list.lostRequestLog = [](const std::string&) {};
    s.sites = TestSiteSettings(folder);
    s.pendingFolder = dir.Path();
    WriteBytes(folder + "/alarmin.adt", StoreFile({StoreRecord(Alarm("_ABC001", {0, 0, 1, 1, 1, 24}, 1, 1)),
                                                   StoreRecord(Alarm("_NEW001", {0, 0, 1, 1, 1, 24}, 1, 1))}));
    return s;
  }
  std::vector<std::string> Reload() {
    auto list = core.NewAlarmList();
    list->Load(true, false, 0, 0);
    std::vector<std::string> descriptions;
    for (AlarmListNode* n = list->First(); n; n = list->Next()) descriptions.push_back(n->SiteDescription());
    core.SetAlarmList(std::move(list));  // the old list goes, as a reload of the grid lets it go
    return descriptions;
  }
  CLanguageTable texts;
  FakeAlarmWindow window;
  CAlarmCore core{CoreSettings(dir.Path()), texts, window};
};

// The core's lists share one lookup; a site added a moment ago is named by the next reload, and
// one changed a moment ago shows its new description.
TEST_F(CoreSitesTest, TheNextListNamesASiteAddedAMomentAgo) {
  EXPECT_EQ(Reload(), (std::vector<std::string>{"Reservoir inlet", "Unknown site"}));
  EXPECT_EQ(Reload(), (std::vector<std::string>{"Reservoir inlet", "Unknown site"}));
  CSiteDatabaseWriter writer(dir.Path(), "loggerdb");
  writer.Add("_ABC001", *MakeSite(settings, "_ABC001", "Reservoir inlet"));
  writer.Add("_NEW001", *MakeSite(settings, "_NEW001", "New tower"));
  ASSERT_TRUE(writer.Write());
  EXPECT_EQ(Reload(), (std::vector<std::string>{"Reservoir inlet", "New tower"}));
  CSiteDatabaseWriter changed(dir.Path(), "loggerdb");
  changed.Add("_ABC001", *MakeSite(settings, "_ABC001", "Reservoir outlet"));
  changed.Add("_NEW001", *MakeSite(settings, "_NEW001", "New tower"));
  ASSERT_TRUE(changed.Write());
  EXPECT_EQ(Reload(), (std::vector<std::string>{"Reservoir outlet", "New tower"})) << "a site changed a moment ago";
}

// New settings while the core runs: the next list reads the sites of the new data folder, even
// though the old folder's database still stands.
TEST_F(CoreSitesTest, NewSettingsReadTheSitesOfTheNewFolder) {
  ScratchFolder other;
  CSiteDatabaseWriter writer(other.Path(), "loggerdb");
  writer.Add("_ABC001", *MakeSite(settings, "_ABC001", "Other inlet"));
  ASSERT_TRUE(writer.Write());
  AlarmCoreSettings moved = CoreSettings(other.Path());
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // both databases have settled
  EXPECT_EQ(Reload(), (std::vector<std::string>{"Reservoir inlet", "Unknown site"}));
  EXPECT_EQ(Reload(), (std::vector<std::string>{"Reservoir inlet", "Unknown site"}));
  core.TakeSettings(moved);
  EXPECT_EQ(Reload(), (std::vector<std::string>{"Other inlet", "Unknown site"}));
}

}  // namespace
}  // namespace korv
