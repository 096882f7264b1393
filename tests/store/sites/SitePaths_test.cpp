/*
 * Checks how a site id, given as two parts, becomes folder and file paths under a data folder:
 * each part is padded in place with leading underscores to its configured width, the group folder
 * is R plus part one plus underscores, and the site entry sits inside it. The lookups read a zone
 * database or a site database written into a scratch folder. They create the folders only when a
 * record is found, and they refuse ids that hold path separators. Width pairs that do not fit the
 * id fall back to four and three.
 */
#include "store/sites/SitePaths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/files/FixedText.h"
#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteFolders.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"

namespace korv {
namespace {

using test::MakeSite;
using test::ScratchFolder;
using test::TestSiteSettings;

// Every case starts from the same settings rooted at "/data", so the two widths are the only thing
// that varies.
SiteSettings WithWidths(int w1, int w2) {
  SiteSettings s = TestSiteSettings("/data");
  s.part1Width = w1;
  s.part2Width = w2;
  return s;
}

// group and site are the expected group folder and full site path; padded1 and padded2 are the
// parts as the builder must leave them after padding in place.
struct PathCase {
  int w1, w2;
  const char* part1;
  const char* part2;
  const char* group;
  const char* site;
  const char* padded1;
  const char* padded2;
};

// Tracing the first case: "AB" at width 4 becomes "__AB" and "5" at width 3 becomes "__5", giving
// group folder R__AB___ and site name R__AB__5. In the third case part one is longer than its
// width: the group keeps only "ABCD", the site name keeps all six characters, and the empty part
// two becomes "___".
TEST(SitePaths, GroupAndSiteFoldersForBothWidthSettings) {
  const PathCase cases[] = {
      {4, 3, "AB", "5", "/data/R__AB___", "/data/R__AB___/R__AB__5", "__AB", "__5"},
      {4, 3, "ABCD", "123", "/data/RABCD___", "/data/RABCD___/RABCD123", "ABCD", "123"},
      {4, 3, "ABCDEF", "", "/data/RABCD___", "/data/RABCD___/RABCDEF___", "ABCDEF", "___"},
      {3, 4, "AB", "5", "/data/R_AB____", "/data/R_AB____/R_AB___5", "_AB", "___5"},
      {3, 4, "XYZ", "1234", "/data/RXYZ____", "/data/RXYZ____/RXYZ1234", "XYZ", "1234"},
  };
  for (const PathCase& c : cases) {
    SiteSettings s = WithWidths(c.w1, c.w2);
    // BuildSiteFilePath pads its part arguments in place, so each call gets its own copies. Padded
    // text from one builder must not reach the next.
    std::string p1 = c.part1, p2 = c.part2;
    EXPECT_EQ(BuildSiteFilePath("/data", p1, p2, s), c.site) << c.part1 << c.w1;
    EXPECT_EQ(p1, c.padded1);
    EXPECT_EQ(p2, c.padded2);
    std::string g = c.part1;
    EXPECT_EQ(BuildSiteFileName("/data", g, s), c.group);
    std::string d1 = c.part1, d2 = c.part2;
    // No folder argument is passed here, yet the path starts with "/data". The data folder comes
    // from the settings.
    EXPECT_EQ(BuildSiteDataPath(d1, d2, s), c.site);
  }
}

// A whole id is split at the width of part one: "ABCD123" splits as ABCD and 123 under 4/3, and
// "ABC1234" as ABC and 1234 under 3/4. The short id "AB" still gets a padded group folder, but its
// file name is R plus the bare id.
TEST(SitePaths, WholeIdGivenAlone) {
  EXPECT_EQ(BuildSiteFilePathForId("/data", "ABCD123", WithWidths(4, 3)), "/data/RABCD___/RABCD123");
  EXPECT_EQ(BuildSiteFilePathForId("/data", "ABC1234", WithWidths(3, 4)), "/data/RABC____/RABC1234");
  EXPECT_EQ(BuildSiteDataPathForId("AB", WithWidths(4, 3)), "/data/R__AB___/RAB");
  // An eight-character id: the group of its first seven, then the whole id.
  EXPECT_EQ(BuildSiteFilePathForId("/d", "WXYZ9876", WithWidths(4, 3)), "/d/RWXYZ___/RWXYZ9876");
}

// Every pair here must give exactly the path that widths 4 and 3 give for "AB" and "5".
TEST(SitePaths, WidthsThatCannotFormAnIdFallBackToFourAndThree) {
  for (auto [w1, w2] : {std::pair{9, 3}, std::pair{0, 3}, std::pair{6, 6}, std::pair{-2, 3}}) {
    std::string p1 = "AB", p2 = "5";
    EXPECT_EQ(BuildSiteFilePath("/data", p1, p2, WithWidths(w1, w2)), "/data/R__AB___/R__AB__5") << w1 << w2;
  }
}

// The scratch folder serves as the data folder. SetUp replaces the file layer's sleep with a
// no-op, so any wait inside a lookup returns at once.
class SiteFolderLookup : public ::testing::Test {
 protected:
  ScratchFolder dir;
  SiteSettings settings = TestSiteSettings(dir.Path());
  void SetUp() override { DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {}; }
};

// The zone record is stored under the padded key "__AB" and is 49 bytes: an 8-byte id followed by
// a 41-byte name. The lookup pads the caller's id in place, copies the record out and creates
// R__AB___. Unknown and empty ids return 255 and create nothing.
TEST_F(SiteFolderLookup, ZoneRecordMakesTheGroupFolder) {
  CSiteDatabaseWriter zones(dir.Path(), "zonedb");
  std::vector<std::uint8_t> zone(49, 0);
  WriteFixedText(zone, 0, 8, "__AB");
  WriteFixedText(zone, 8, 41, "zone AB");
  zones.Add("__AB", zone);
  ASSERT_TRUE(zones.Write());

  std::string id = "AB";
  std::array<std::uint8_t, 49> out{};
  EXPECT_EQ(FindSiteFileFolder(id, out, "", settings), 0);
  EXPECT_EQ(id, "__AB");
  EXPECT_EQ(ReadFixedText(out, 8, 41), "zone AB");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "R__AB___"));
  EXPECT_EQ(FindSiteFileFolder(id, {}, dir.Path(), settings), 0);  // exists already

  std::string other = "CD";
  EXPECT_EQ(FindSiteFileFolder(other, {}, "", settings), 255);
  EXPECT_FALSE(std::filesystem::exists(dir / "R__CD___"));
  std::string empty;
  EXPECT_EQ(FindSiteFileFolder(empty, {}, "", settings), 255);
}

// The site record is keyed by both padded parts, "__AB__5". A hit makes the group folder and the
// nested site folder; a miss returns 255 without making even the group folder.
TEST_F(SiteFolderLookup, ProbeFindsTheSiteAndMakesItsFolder) {
  CSiteDatabaseWriter sites(dir.Path(), "loggerdb");
  sites.Add("__AB__5", *MakeSite(settings, "__AB__5", "probe me"));
  ASSERT_TRUE(sites.Write());
  std::string p1 = "AB", p2 = "5";
  // The record is allocated on the heap because a site record runs to thousands of bytes.
  auto rec = std::make_unique<SiteRecord>();
  EXPECT_EQ(ProbeSiteData(p1, p2, *rec, "", settings), 0);
  EXPECT_EQ(SiteDescription(*rec), "probe me");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "R__AB___/R__AB__5"));
  std::string q1 = "XY", q2 = "9";
  EXPECT_EQ(ProbeSiteData(q1, q2, {}, "", settings), 255);
  EXPECT_FALSE(std::filesystem::exists(dir / "R__XY___"));
}

// A zone record exists for "../x", yet the lookup still returns 255. Ids containing ".." with
// either slash produce no folder, and SiteIdFitsAPath rejects a backslash.
TEST_F(SiteFolderLookup, IdsWithSeparatorsGetNoFolders) {
  CSiteDatabaseWriter zones(dir.Path(), "zonedb");
  std::vector<std::uint8_t> zone(49, 0);
  WriteFixedText(zone, 0, 8, "../x");
  zones.Add("../x", zone);
  ASSERT_TRUE(zones.Write());
  std::string id = "../x";
  EXPECT_EQ(FindSiteFileFolder(id, {}, "", settings), 255);
  std::string p1 = "..\\", p2 = "1";
  EXPECT_EQ(ProbeSiteData(p1, p2, {}, "", settings), 255);
  EXPECT_FALSE(std::filesystem::exists(dir / "R..___"));
  EXPECT_TRUE(SiteIdFitsAPath("ABCD123"));
  EXPECT_FALSE(SiteIdFitsAPath("AB\\CD"));
}

}  // namespace
}  // namespace korv
