// The site list kept for the senders of stored messages: read once while the logger database
// stands, read again after any change of it, even one made at once after the last, and then
// only as far as it changed; one walk of the message store looks at the database once.
#include "store/sites/SiteListCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteList.h"
#include "store/sites/SiteLocalCopy.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"

namespace korv {
namespace {

using test::MakeSite;
using test::ScratchFolder;

class SiteListCacheTest : public ::testing::Test {
 protected:
  SiteListCacheTest() : saved_(DefaultLocalCopyEnvironment()) {
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
    DefaultLocalCopyEnvironment().currentFolder = [this] { return current.Path(); };
    DefaultLocalCopyEnvironment().onOtherDevice = [](const std::string&, const std::string&) { return false; };
  }
  ~SiteListCacheTest() override { DefaultLocalCopyEnvironment() = saved_; }

  // One site; the phone numbers are of equal length, so every file keeps its size.
  void WriteDatabase(const std::string& id, const std::string& phone) {
    CSiteDatabaseWriter writer(dir.Path(), "loggerdb");
    writer.Add(id, *MakeSite(settings, id, "Tower", phone));
    writer.Add("OTHER01", *MakeSite(settings, "OTHER01", "Other", "01000000000"));
    ASSERT_TRUE(writer.Write());
  }
  // The matched site's id, "none", or "unreadable" when the list lacks sites it could not read.
  std::string SenderSite(CSiteListCache& cache, const std::string& sender) {
    const SiteListNode* site = nullptr;
    const int match = cache.MatchSender(sender, site);
    if (match == kSiteUnreadable) return "unreadable";
    return match == kSiteFound ? site->id : "none";
  }

  ScratchFolder dir;
  ScratchFolder current;
  SiteSettings settings = test::TestSiteSettings(dir.Path());

 private:
  LocalCopyEnvironment saved_;
};

TEST_F(SiteListCacheTest, KeepsTheListWhileTheDatabaseStandsAndSeesEveryChange) {
  WriteDatabase("TOWER01", "07700900001");
  CSiteListCache cache(settings);
  EXPECT_EQ(SenderSite(cache, "+447700900001"), "TOWER01");

  // Changed at once, sizes unchanged: the times may not have moved, the list is read again all
  // the same because the last reading was of a database changed a moment before.
  WriteDatabase("TOWER01", "07700900002");
  EXPECT_EQ(SenderSite(cache, "+447700900001"), "none");
  EXPECT_EQ(SenderSite(cache, "+447700900002"), "TOWER01");

  // Once the files' times lie a step behind the clock, one more reading is kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(SenderSite(cache, "+447700900002"), "TOWER01");
  const int loads = cache.Loads();
  EXPECT_EQ(SenderSite(cache, "+447700900002"), "TOWER01");
  EXPECT_EQ(SenderSite(cache, "07700900002"), "TOWER01");
  EXPECT_EQ(cache.Loads(), loads) << "an unchanged database is not read again";

  WriteDatabase("TOWER02", "07700900002");
  EXPECT_EQ(SenderSite(cache, "+447700900002"), "TOWER02");
  EXPECT_EQ(cache.Loads(), loads + 1);
}

// The suite's editor adds a site: the index and the data file that takes the record are
// rewritten and the change marker renewed; every other data file stays as it was.
class SiteListCacheByFileTest : public SiteListCacheTest {
 protected:
  void Add(const std::string& id, const std::string& phone, int dataFile) {
    SiteEntryOptions options;
    options.dataFileNumber = dataFile;
    writer_.Add(id, *MakeSite(settings, id, "Site " + id, phone), options);
  }
  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir.Path() + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void WriteIndexAndDataFile(int dataFile) {
    WriteFile("loggerdb.idx", writer_.IndexBytes());
    WriteFile("loggerdb.00" + std::to_string(dataFile), writer_.DataFileBytes(dataFile));
    WriteFile("loggerdb.upd", {});
  }
  CSiteDatabaseWriter writer_{dir.Path(), "loggerdb"};
};

TEST_F(SiteListCacheByFileTest, ASiteAddedIsFoundAtOnceAndOnlyItsDataFileIsReadAgain) {
  for (int i = 0; i < 3; ++i) Add("FIRST0" + std::to_string(i), "0770010000" + std::to_string(i), 0);
  Add("SECON00", "07700200000", 1);
  ASSERT_TRUE(writer_.Write());
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // every file has settled
  CSiteListCache cache(settings);
  EXPECT_EQ(SenderSite(cache, "07700100002"), "FIRST02");
  EXPECT_EQ(cache.RecordReads(), 4);
  EXPECT_EQ(SenderSite(cache, "07700200000"), "SECON00");
  EXPECT_EQ(cache.Loads(), 1) << "the database stands: two looks, no reading";

  Add("SECON01", "07700200001", 1);
  WriteIndexAndDataFile(1);
  EXPECT_EQ(SenderSite(cache, "07700200001"), "SECON01") << "found the moment it was added";
  EXPECT_EQ(cache.RecordReads(), 4 + 2) << "the records of the data file that changed, no other";
  EXPECT_EQ(cache.Sites(), LoadSiteList(settings)) << "the list a whole walk reads, in its order";

  // Until the changed files settle each look reads them again (a change within the same time
  // step could keep their stamps); the records of the unchanged file stay in memory.
  const int reads = cache.RecordReads();
  EXPECT_EQ(SenderSite(cache, "07700100000"), "FIRST00");
  EXPECT_EQ(cache.RecordReads(), reads + 2);
}

// A walk that could not read every site (a data file the editor was replacing) is no list of the
// whole database: a sender that matches none of the sites it read may be of the others, and the
// next look walks again.
TEST_F(SiteListCacheByFileTest, AWalkThatCouldNotReadEverySiteTellsSoAndIsMadeAgain) {
  Add("FIRST00", "07700100000", 0);
  Add("SECON00", "07700200000", 1);
  ASSERT_TRUE(writer_.Write());
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the database has settled
  CSiteListCache cache(settings);
  const std::string data = dir.Path() + "/loggerdb.001";
  std::filesystem::rename(data, data + ".away");
  EXPECT_EQ(SenderSite(cache, "07700100000"), "FIRST00") << "a site that was read";
  EXPECT_EQ(SenderSite(cache, "07700200000"), "unreadable");
  EXPECT_EQ(SenderSite(cache, "07700999999"), "unreadable");
  std::filesystem::rename(data + ".away", data);
  EXPECT_EQ(SenderSite(cache, "07700200000"), "SECON00");
  EXPECT_EQ(SenderSite(cache, "07700999999"), "none");
  const int loads = cache.Loads();
  EXPECT_EQ(SenderSite(cache, "07700200000"), "SECON00");
  EXPECT_EQ(cache.Loads(), loads) << "a whole list stands while the database does";
}

TEST_F(SiteListCacheByFileTest, OneWalkOfTheMessageStoreLooksAtTheDatabaseOnce) {
  Add("FIRST00", "07700100000", 0);
  ASSERT_TRUE(writer_.Write());
  CSiteListCache cache(settings);
  {
    const CSiteListCache::Hold walk(cache);
    EXPECT_EQ(SenderSite(cache, "07700100000"), "FIRST00");
    Add("FIRST01", "07700100001", 0);
    WriteIndexAndDataFile(0);
    EXPECT_EQ(SenderSite(cache, "07700100001"), "none") << "the database as the walk found it";
    EXPECT_EQ(cache.Loads(), 1);
  }
  EXPECT_EQ(SenderSite(cache, "07700100001"), "FIRST01") << "the next walk sees the change";
}

}  // namespace
}  // namespace korv
