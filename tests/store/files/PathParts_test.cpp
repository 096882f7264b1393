/*
 * Tests CPathParts, which splits a path into folder and file name by a kind number given with it.
 * Kind 0 cuts at the last separator of either sort, 1 takes the whole path as a file name, 2 takes
 * it as a folder, and 3 keeps nothing. It also checks the static FileNameOf and FolderOf helpers
 * and that assignment carries all three parts.
 */
#include "store/files/PathParts.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

// With kind 0, the folder keeps its separators as written (a mix of backslash and slash), and a
// trailing separator gives an empty file name.
TEST(PathParts, SplitsByKind) {
  struct Case {
    std::string path;
    int kind;
    std::string folder, fileName, fullPath;
  } cases[] = {
      {"C:\\suite\\splash.bmp", 0, "C:\\suite", "splash.bmp", "C:\\suite\\splash.bmp"},
      {"/opt/suite/splash.bmp", 0, "/opt/suite", "splash.bmp", "/opt/suite/splash.bmp"},
      {"data\\sub/name.txt", 0, "data\\sub", "name.txt", "data\\sub/name.txt"},
      {"splash.bmp", 0, "", "splash.bmp", "splash.bmp"},
      {"folder\\", 0, "folder", "", "folder\\"},
      {"a\\b.txt", 1, "", "a\\b.txt", "a\\b.txt"},
      {"a\\b", 2, "a\\b", "", "a\\b"},
      {"a\\b", 3, "", "", ""},
  };
  // FullPath is the path as given for kinds 0 to 2, and empty for kind 3.
  for (const Case& c : cases) {
    CPathParts parts(c.path, c.kind);
    EXPECT_EQ(parts.Folder(), c.folder) << c.path << " kind " << c.kind;
    EXPECT_EQ(parts.FileName(), c.fileName) << c.path << " kind " << c.kind;
    EXPECT_EQ(parts.FullPath(), c.fullPath) << c.path << " kind " << c.kind;
  }
  // Either separator ends the folder part: the last one wins.
  EXPECT_EQ(CPathParts::FileNameOf("x/y\\z"), "z");
  EXPECT_EQ(CPathParts::FolderOf("x/y\\z"), "x/y");
}

// b starts default-constructed, so every part it shows must come from the assignment.
TEST(PathParts, AssignmentCopiesAllThree) {
  CPathParts a("d\\f", 0), b;
  b = a;
  EXPECT_EQ(b.Folder(), "d");
  EXPECT_EQ(b.FileName(), "f");
  EXPECT_EQ(b.FullPath(), "d\\f");
}

}  // namespace
}  // namespace korv
