// The site list kept for the senders of stored messages: read once while the logger database
// stands, read again after any change of it, even one made at once after the last.
#include "store/sites/SiteListCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteDatabaseWriter.h"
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
  std::string SenderSite(CSiteListCache& cache, const std::string& sender) {
    const SiteListNode* site = cache.MatchSender(sender);
    return site ? site->id : "none";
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

}  // namespace
}  // namespace korv
