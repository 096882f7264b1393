/*
 * Checks CFileWatcher, which reports a change of a file's last-write time or size, and
 * CWatchedFileList, which polls several files. A watcher's report stays set until Clear. Force
 * sets it even for a missing file, IgnoreNext swallows one change, and Rearm takes the present
 * time as already seen. The list counts a write only after several polls and only while it is
 * enabled.
 */
#include "store/files/FileWatcher.h"
#include "store/files/WatchedFileList.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;

// Writes a file with a chosen last-write time, so that tests decide what "later" means.
void WriteAt(const ScratchFolder& dir, const std::string& name, const std::string& body,
             std::int64_t seconds, long nanos = 0) {
  dir.Write(name, body);
  const struct timespec times[2] = {{seconds, 0}, {seconds, nanos}};
  // Sets the access time to the whole second and the last-write time to the given nanoseconds.
  utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
}

TEST(FileWatcher, FirstCheckReportsAnExistingFileThenOnlyNewWrites) {
  ScratchFolder dir;
  WriteAt(dir, "alarm.occ", "a", 1000);
  // The upper-case name finds the lower-case file, and a file that already exists counts as a
  // change on the first Check.
  CFileWatcher watcher("ALARM.OCC", dir.Path());
  EXPECT_EQ(watcher.Check(), 1);
  EXPECT_EQ(watcher.Check(), 1) << "stays set until cleared";
  watcher.Clear();
  EXPECT_EQ(watcher.Check(), 0);
  WriteAt(dir, "alarm.occ", "b", 1001);
  EXPECT_EQ(watcher.Check(), 1);
}

TEST(FileWatcher, ChangeWithinTheSameSecondIsSeen) {
  ScratchFolder dir;
  WriteAt(dir, "msgstore.sms", "a", 1000, 100);
  CFileWatcher watcher;
  watcher.SetPath("msgstore.sms", dir.Path());
  EXPECT_EQ(watcher.Check(), 0) << "SetPath remembers the present time";
  WriteAt(dir, "msgstore.sms", "b", 1000, 200);
  EXPECT_EQ(watcher.Check(), 1);
  watcher.Clear();
  // The same time with a different size still counts as a change.
  WriteAt(dir, "msgstore.sms", "bb", 1000, 200);  // same stamp, other size
  EXPECT_EQ(watcher.Check(), 1);
}

TEST(FileWatcher, MissingFileForceIgnoreNextAndRearm) {
  ScratchFolder dir;
  CFileWatcher watcher("none.sms", dir.Path());
  // -1 stands for no file time, both for a missing file and for a watcher with no path.
  EXPECT_EQ(watcher.GetFileTime(), -1);
  EXPECT_EQ(watcher.Check(), 0) << "a missing file is no change";
  watcher.Force();
  EXPECT_EQ(watcher.Check(), 1) << "forced even when missing";
  watcher.Clear();

  WriteAt(dir, "none.sms", "own write", 2000);
  watcher.IgnoreNext();
  EXPECT_EQ(watcher.Check(), 0) << "our own write is swallowed";
  WriteAt(dir, "none.sms", "peer write", 2001);
  EXPECT_EQ(watcher.Check(), 1) << "the next one is reported";

  WriteAt(dir, "none.sms", "again", 2002);
  // Rearm returns the file's present time and takes it as seen, so the next Check finds no change.
  EXPECT_EQ(watcher.Rearm(), 2002);
  EXPECT_EQ(watcher.Check(), 0);
  EXPECT_EQ(CFileWatcher().GetFileTime(), -1);
}

TEST(WatchedFileList, WriteCountsOnTheFourthPollThatSeesIt) {
  ScratchFolder dir;
  WriteAt(dir, "alarmin.adt", "a", 1000);
  CWatchedFileList list;
  // The second argument marks whether the file is forced; this one is not.
  list.Add(dir / "alarmin.adt", false);
  EXPECT_EQ(list.Poll(), 0) << "disabled";
  list.SetEnabled(true);
  EXPECT_EQ(list.Poll(), 0);
  // Only the nanoseconds change, and the list must still see the write.
  WriteAt(dir, "alarmin.adt", "b", 1000, 5);
  // The first three polls after the write see it without counting it.
  EXPECT_EQ(list.Poll(), 0);
  EXPECT_EQ(list.Poll(), 0);
  EXPECT_EQ(list.Poll(), 0);
  EXPECT_EQ(list.Poll(), 1);
  EXPECT_EQ(list.Poll(), 0) << "accepted once";
}

TEST(WatchedFileList, ForcedFileCountsAndMissingFileNever) {
  ScratchFolder dir;
  WriteAt(dir, "a.adt", "a", 1000);
  CWatchedFileList list;
  list.Add(dir / "a.adt", true);
  list.Add(dir / "gone.adt", true);
  // An empty path adds no node.
  list.Add("", false);
  EXPECT_EQ(list.Count(), 2u) << "no path, no node";
  EXPECT_EQ(list.GetName(0), dir / "gone.adt") << "newest first";
  EXPECT_EQ(list.GetName(1), dir / "a.adt");
  EXPECT_EQ(list.GetName(2), "");
  list.SetEnabled(true);
  int reported = 0;
  // Over four polls the forced file counts once and the missing one never.
  for (int i = 0; i < 4; ++i) reported += list.Poll();
  EXPECT_EQ(reported, 1);
  std::filesystem::remove(dir / "a.adt");
  // Once the file is removed, no poll reports anything.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(list.Poll(), 0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
}  // namespace korv
