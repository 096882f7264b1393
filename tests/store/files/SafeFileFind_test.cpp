/*
 * Tests the case-blind wildcard matcher against a table of patterns, then CSafeFileFind's walk
 * over real folders. A pattern written with backslashes and a folder name in the wrong case still
 * finds its files. Matches come back in name order, with their on-disk spelling, size and write
 * time. A missing folder or a pattern with no match fails, and "." and ".." are never returned.
 */
#include "store/files/SafeFileFind.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;

TEST(SafeFileFind, WildcardsMatchAsOnTheSuitesPlatform) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "noext", true},          {"*.*", "a.b", true},
      {"LOGGER.*", "logger.dbs", true}, {"LOGGER.*", "logger", true},
      {"LOGGER.*", "loggers.dbs", false}, {"A????001.03H", "a1234001.03h", true},
      {"A????001.03H", "A123001.03H", false}, {"*x*y", "aaxbby", true},
      {"*x*y", "aaxbbyz", false},      {"exact.txt", "EXACT.TXT", true},
  };
  // A ? takes exactly one character, so "A123001.03H", with one digit too few, fails. LOGGER.*
  // matches "logger" with no dot, while *x*y fails on "aaxbbyz" because the name must end on y.
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatchNoCase(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(SafeFileFind, WalksMatchesInNameOrderAndGivesTheirDetails) {
  ScratchFolder dir;
  std::filesystem::create_directory(dir / "Data");
  dir.Write("Data/logger.IDX", "1234");
  dir.Write("Data/LOGGER.dbs", "12");
  dir.Write("Data/zone.dbs", "");
  // Only the modification time, the second entry, is set. Its 5 ns are expected to be dropped
  // because the test reads back whole seconds.
  const struct timespec times[2] = {{0, 0}, {1700000000, 5}};
  utimensat(AT_FDCWD, (dir / "Data/LOGGER.dbs").c_str(), times, 0);

  CSafeFileFind find;
  // The folder is asked for as "data" with backslashes while on disk it is "Data". zone.dbs is
  // left out by the pattern, leaving two matches.
  ASSERT_TRUE(find.FindFile(dir.Path() + "\\data\\logger.*"));
  EXPECT_EQ(find.GetFileName(), "LOGGER.dbs");
  EXPECT_EQ(find.GetFilePath(), dir / "Data/LOGGER.dbs");
  EXPECT_EQ(find.GetLength(), 2);
  std::int64_t time = 0;
  // Preset to 7 so the test shows that GetLastWriteTime writes this part too, here as 0.
  int high = 7;
  find.GetLastWriteTime(time, high);
  EXPECT_EQ(time, 1700000000);
  EXPECT_EQ(high, 0);
  ASSERT_TRUE(find.FindNextFile());
  // GetFoundName(true) gives the upper-cased name and false gives the spelling on disk.
  EXPECT_EQ(find.GetFoundName(true), "LOGGER.IDX");
  EXPECT_EQ(find.GetFoundName(false), "logger.IDX");
  EXPECT_FALSE(find.FindNextFile());
  EXPECT_FALSE(find.FindFile(dir / "Data/none.*"));
  EXPECT_FALSE(find.FindFile(dir / "nofolder/*.*"));
}

TEST(SafeFileFind, FindsFoldersButNeverDots) {
  ScratchFolder dir;
  std::filesystem::create_directory(dir / "sub");
  CSafeFileFind find;
  ASSERT_TRUE(find.FindFile(dir / "*.*"));
  EXPECT_EQ(find.GetFileName(), "sub");
  EXPECT_TRUE(find.IsDirectory());
  EXPECT_FALSE(find.FindNextFile());
}

}  // namespace
}  // namespace korv
