/*
 * Tests ResolvePathCase, which maps a path to the spelling its components have on disk. Each
 * existing component is matched without regard to case, and backslashes become forward slashes.
 * From the first component that is not found onward, the rest of the path is kept as given. It
 * also tests the separator, case-insensitive compare and parent-folder helpers that the lookup
 * builds on.
 */
#include "store/files/PathLookup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;

// Only DATA/AllUsers/RemoteRequest.001 exists. Each case shows which leading components take their
// disk spelling and where the path is left as asked.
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

// A small folder is listed; in a large one (a forward folder that keeps every file) each spelling
// of a short name is asked for instead. Both find the same names.
TEST(PathLookup, FindsANameInAnotherCaseInSmallAndLargeFolders) {
  // One pass has 3000 extra files in ASCII and one has none, so the small-folder and large-folder
  // ways of searching must give the same answers.
  for (int fill : {0, 3000}) {
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "ASCII");
    // The filler names share the prefix of the names asked for but never match any of them.
    for (int i = 0; i < fill; ++i) dir.Write("ASCII/S000299-1-190301-" + std::to_string(100000 + i) + ".txt", "");
    dir.Write("ASCII/s000300-1-190301-045900.TXT", "");
    dir.Write("ASCII/S000301-1-190301-045900.txt", "");
    // Two names differ only in case. The lookup must pick "S000301-1-190301-045900.txt", since 'S'
    // (0x53) sorts before 's' (0x73).
    dir.Write("ASCII/s000301-1-190301-045900.TxT", "");
    dir.Write("ASCII/Pressure Reducing Valve Report.Txt", "");
    struct Case {
      std::string asked, found;
    } cases[] = {
        {"ASCII/S000300-1-190301-045900.txt", "ASCII/s000300-1-190301-045900.TXT"},
        {"ascii/S000300-1-190301-045900.txt", "ASCII/s000300-1-190301-045900.TXT"},
        {"ASCII/s000301-1-190301-045900.txt", "ASCII/S000301-1-190301-045900.txt"},  // the smallest of two
        {"ASCII/pressure reducing valve report.txt", "ASCII/Pressure Reducing Valve Report.Txt"},
        {"ASCII/S000302-1-190301-045900.txt", "ASCII/S000302-1-190301-045900.txt"},  // new: as given
    };
    for (const Case& c : cases) EXPECT_EQ(ResolvePathCase(dir / c.asked), dir / c.found) << c.asked << " among " << fill;
  }
}

TEST(PathLookup, RelativePathsResolveAgainstTheCurrentFolder) {
  ScratchFolder dir;
  dir.Write("Korvane.cfg", "");
  // The current folder is process-wide. It is restored at the end, and only EXPECTs come before
  // that, so a failure still restores it.
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  // A relative path stays relative; only its spelling changes.
  EXPECT_EQ(ResolvePathCase("KORVANE.CFG"), "Korvane.cfg");
  // The leading ".\" becomes "./" and is kept, and the name after it takes its disk case.
  EXPECT_EQ(ResolvePathCase(".\\korvane.cfg"), "./Korvane.cfg");
  std::filesystem::current_path(old);
}

TEST(PathLookup, HelpersOnSeparatorsAndFolders) {
  // Every backslash becomes a slash, and a trailing separator is kept.
  EXPECT_EQ(NormaliseSeparators("a\\b/c\\"), "a/b/c/");
  EXPECT_TRUE(EqualsNoCase("MolVey.Cfg", "molvey.CFG"));
  // Names of different lengths never compare equal, even when one is a prefix of the other.
  EXPECT_FALSE(EqualsNoCase("molvey.cfg", "molvey.cf"));
  EXPECT_EQ(ParentFolder("a/b/c.txt"), "a/b");
  // A bare name has an empty parent, and a name directly under the root has "/" as its parent.
  EXPECT_EQ(ParentFolder("c.txt"), "");
  EXPECT_EQ(ParentFolder("/c.txt"), "/");
}

}  // namespace
}  // namespace korv
