/*
 * Checks the folder and file helpers, which match each name without regard to case and accept
 * backslashes as separators. MakeFolderPath makes every missing level, forces each new level into
 * its parent, and rewrites the path to the names found on disk. The copy, delete, read-only and
 * exists helpers find files in the same case-blind way.
 */
#include "store/files/FolderUtils.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "store/files/SafeStdioFile.h"
#include "store/support/PowerCut.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;
namespace fs = std::filesystem;

TEST(MakeFolderPath, MakesEveryMissingLevelWithoutMovingTheCurrentFolder) {
  ScratchFolder dir;
  fs::path before = fs::current_path();
  // Backslashes are taken as separators, and the path comes back with slashes.
  std::string path = dir.Path() + "\\DATA\\gisxport";
  // The current folder is compared afterwards, because making the levels must not change it.
  EXPECT_EQ(MakeFolderPath(path), kFolderMade);
  EXPECT_TRUE(fs::is_directory(dir / "DATA/gisxport"));
  EXPECT_EQ(path, dir / "DATA/gisxport");
  EXPECT_EQ(fs::current_path(), before);
}

TEST(MakeFolderPath, ReusesLevelsThatExistInAnotherCase) {
  ScratchFolder dir;
  fs::create_directory(dir / "Data");
  // DATA finds the existing Data, and the path comes back spelled as on disk.
  std::string path = dir / "DATA/localdbs";
  EXPECT_EQ(MakeFolderPath(path), kFolderMade);
  EXPECT_TRUE(fs::is_directory(dir / "Data/localdbs"));
  EXPECT_EQ(path, dir / "Data/localdbs");
}

TEST(MakeFolderPath, ResultCodes) {
  ScratchFolder dir;
  fs::create_directory(dir / "there");
  dir.Write("afile", "x");
  // An existing folder in any case counts as made, while a name with a dot or an empty path is not
  // a folder. A file at the path, or on the way to it, means the folder cannot be made.
  struct Case {
    std::string path;
    std::uint8_t result;
  } cases[] = {
      {dir / "there", kFolderMade},
      {dir / "THERE", kFolderMade},
      {dir / "new.dir", kFolderNotAFolder},
      {"", kFolderNotAFolder},
      {dir / "afile", kFolderCannotMake},         // a file is in the way
      {dir / "afile/below", kFolderCannotMake},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(MakeFolderPath(path), c.result) << c.path;
    EXPECT_EQ(path, c.path) << "an existing or failed path is left as given";
  }
}

// A step puts its file into a folder it made and is marked done once the file is forced: the
// folder's own name must not be what a power cut takes back, with the file in it.
TEST(MakeFolderPath, EveryLevelItMadeOutlivesAPowerCut) {
  ScratchFolder dir;
  fs::create_directory(dir / "t");
  test::PowerCut cut(dir / "side", {dir / "t"});
  ASSERT_EQ(test::RunWithPowerCut(cut,
                                  [&dir] {
                                    std::string path = dir / "t/DATA/ASCII";
                                    MakeFolderPath(path);
                                  }),
            test::ChildEnd::kFinished);
  const test::PowerCutLoss loss = cut.LoseUnforced();
  EXPECT_TRUE(loss.Undone()) << loss;
  EXPECT_TRUE(fs::is_directory(dir / "t/DATA/ASCII"));
}

// A level whose name the disk would not force is not left behind as made: the next call makes it
// again and forces it then.
TEST(MakeFolderPath, ALevelWhoseNameCannotBeForcedIsNotMade) {
  ScratchFolder dir;
  const auto saved = FileCalls().fsync;
  // Every fsync fails with EIO, so the name of no new level can be forced.
  FileCalls().fsync = [](int) {
    errno = EIO;
    return -1;
  };
  std::string path = dir / "DATA/ASCII";
  EXPECT_EQ(MakeFolderPath(path), kFolderCannotMake);
  // The level whose name could not be forced is taken away again, so DATA does not exist
  // afterwards.
  EXPECT_FALSE(fs::exists(dir / "DATA"));
  FileCalls().fsync = saved;
  int forced = 0;
  FileCalls().fsync = [&forced, saved](int fd) {
    ++forced;
    return saved(fd);
  };
  // Both DATA and ASCII are new again here, because the failed call left nothing behind.
  EXPECT_EQ(MakeFolderPath(path), kFolderMade);
  FileCalls().fsync = saved;
  EXPECT_TRUE(fs::is_directory(dir / "DATA/ASCII"));
  EXPECT_EQ(forced, 2) << "each level made, in its parent";
}

TEST(FileOperations, DeleteFileIfPresent) {
  ScratchFolder dir;
  dir.Write("Coma0000.tmp", "x");
  // The lower-case name finds the file whose first letter is upper-case.
  EXPECT_EQ(DeleteFileIfPresent(dir / "coma0000.tmp", true), 1);
  EXPECT_FALSE(fs::exists(dir / "Coma0000.tmp"));
  EXPECT_EQ(DeleteFileIfPresent(dir / "coma0000.tmp", true), 1);   // absent is fine
  EXPECT_EQ(DeleteFileIfPresent(dir / "coma0000.tmp", false), 0);  // asked to remove, could not
}

TEST(FileOperations, CopyFileOverReplacesKeepsTimeAndClearsReadOnly) {
  ScratchFolder dir;
  dir.Write("src.dbs", "new contents");
  dir.Write("dst.dbs", "old");
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "src.dbs").c_str(), times, 0), 0);
  // Both files are read-only. The copy must still replace dst, leave it writable, and carry over
  // src's last-write time to the nanosecond.
  chmod((dir / "src.dbs").c_str(), 0444);
  chmod((dir / "dst.dbs").c_str(), 0444);
  EXPECT_EQ(CopyFileOver(dir / "SRC.DBS", dir / "dst.dbs"), kCopyDone);
  EXPECT_EQ(dir.Read("dst.dbs"), "new contents");
  struct stat st;
  ASSERT_EQ(stat((dir / "dst.dbs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_EQ(CopyFileOver(dir / "missing", dir / "dst.dbs"), kCopyFailed);
  // A missing source or a missing target folder gives kCopyFailed.
  EXPECT_EQ(CopyFileOver(dir / "src.dbs", dir / "nofolder/dst.dbs"), kCopyFailed);
}

TEST(FileOperations, ClearReadOnlyKeepsTimes) {
  ScratchFolder dir;
  dir.Write("r.cfg", "x");
  const struct timespec times[2] = {{5, 0}, {7, 9}};
  utimensat(AT_FDCWD, (dir / "r.cfg").c_str(), times, 0);
  chmod((dir / "r.cfg").c_str(), 0444);
  // Only owner write is added, so 0444 becomes 0644, and the last-write time stays at 7.
  ClearReadOnly(dir / "R.CFG");
  struct stat st;
  ASSERT_EQ(stat((dir / "r.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(st.st_mtim.tv_sec, 7);
  ClearReadOnly(dir / "absent");  // nothing to do, no failure
}

TEST(FileOperations, ExistsAndRemoveFolder) {
  ScratchFolder dir;
  fs::create_directories(dir / "Full/inner");
  fs::create_directory(dir / "Empty");
  EXPECT_TRUE(FileExists(dir / "full\\INNER"));
  EXPECT_FALSE(FileExists(dir / "nothing"));
  // RemoveFolder removes the empty folder, while Full, which still holds inner, stays.
  RemoveFolder(dir / "empty");
  RemoveFolder(dir / "Full");
  EXPECT_FALSE(fs::exists(dir / "Empty"));
  EXPECT_TRUE(fs::exists(dir / "Full/inner"));
  // The current drive index reads -1 here.
  EXPECT_EQ(GetCurrentDriveIndex(), -1);
}

}  // namespace
}  // namespace korv
