#include "store/files/PathLookup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;

TEST(PathLookup, FindsEachComponentWhateverItsCase) {
  ScratchFolder dir;
  std::filesystem::create_directories(dir / "DATA/AllUsers");
  dir.Write("DATA/AllUsers/RemoteRequest.001", "");
  struct Case {
    std::string asked, found;
  } cases[] = {
      {"data/allusers/remoterequest.001", "DATA/AllUsers/RemoteRequest.001"},
      {"DATA\\ALLUSERS\\REMOTEREQUEST.001", "DATA/AllUsers/RemoteRequest.001"},
      {"Data/allusers/new.txt", "DATA/AllUsers/new.txt"},   // a new file keeps its name
      {"data/Missing/x.txt", "DATA/Missing/x.txt"},          // after a missing folder: as given
      {"DATA/./AllUsers", "DATA/./AllUsers"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePathCase(dir / c.asked), dir / c.found) << c.asked;
}

TEST(PathLookup, RelativePathsResolveAgainstTheCurrentFolder) {
  ScratchFolder dir;
  dir.Write("Korvane.cfg", "");
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  EXPECT_EQ(ResolvePathCase("KORVANE.CFG"), "Korvane.cfg");
  EXPECT_EQ(ResolvePathCase(".\\korvane.cfg"), "./Korvane.cfg");
  std::filesystem::current_path(old);
}

TEST(PathLookup, HelpersOnSeparatorsAndFolders) {
  EXPECT_EQ(NormaliseSeparators("a\\b/c\\"), "a/b/c/");
  EXPECT_TRUE(EqualsNoCase("MolVey.Cfg", "molvey.CFG"));
  EXPECT_FALSE(EqualsNoCase("molvey.cfg", "molvey.cf"));
  EXPECT_EQ(ParentFolder("a/b/c.txt"), "a/b");
  EXPECT_EQ(ParentFolder("c.txt"), "");
  EXPECT_EQ(ParentFolder("/c.txt"), "/");
}

}  // namespace
}  // namespace korv
