/*
 * Tests copying the logger database from a shared folder into a "localdbs" folder under the
 * current folder. The fixture builds a LocalCopyEnvironment whose three functions give the current
 * folder, answer whether the share is on another device, and copy one file while recording its
 * name and failing on request. SetUp writes a two-site database split over two data files and
 * gives every file one fixed time, so a test can mark a single file changed by moving its time
 * alone. Each case calls CopyDatabaseToLocalFolder and checks its result (0 when the local folder
 * is used, 255 when the shared one is), the folder it hands back and which files it copied.
 */
#include "store/sites/SiteLocalCopy.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteList.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"

namespace korv {
namespace {

using test::MakeSite;
using test::ScratchFolder;
using test::TestSiteSettings;
namespace fs = std::filesystem;

// Sets both the access and the modification time to t whole seconds; the result of utimensat is
// not checked.
void SetTime(const std::string& path, std::time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class SiteLocalCopyTest : public ::testing::Test {
 protected:
  ScratchFolder shared;
  ScratchFolder current;
  // The injected same-device answer; true by default, so each case copies unless it says
  // otherwise.
  bool otherDevice = true;
  // File names handed to the copy function during the latest Copy call, in the order they were
  // tried.
  std::vector<std::string> copied;
  // When not empty, any source whose path ends with this text fails to copy.
  std::string failOn;
  LocalCopyEnvironment env{
      [this] { return current.Path(); },
      [this](const std::string&, const std::string&) { return otherDevice; },
      [this](const std::string& source, const std::string& target) {
        // Recorded before the failure check, so a file that fails still appears in copied.
        copied.push_back(fs::path(source).filename().string());
        if (!failOn.empty() && source.ends_with(failOn)) return false;
        // Keeps the source's modification time; the first-copy test checks the local files carry
        // the fixed time.
        return CopyFileKeepingTime(source, target);
      }};
  SiteSettings settings = TestSiteSettings(shared.Path());

  void SetUp() override {
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
    CSiteDatabaseWriter writer(shared.Path(), "loggerdb");
    writer.Add("ABCD123", *MakeSite(settings, "ABCD123", "first"));
    writer.Add("EFGH456", *MakeSite(settings, "EFGH456", "second"), test::InDataFile(1));
    ASSERT_TRUE(writer.Write());
    // One fixed time for every file, so a later copy can be told apart by one file's time alone.
    for (const auto& e : fs::directory_iterator(shared.Path())) SetTime(e.path(), 1600000000);
  }
  // Clearing copied first makes each call's list hold only that call's copies.
  int Copy(std::string& folder, bool force = false) {
    copied.clear();
    return CopyDatabaseToLocalFolder(shared.Path(), "loggerdb", force, env, folder);
  }
  std::string Local() const { return current / "localdbs"; }
};

TEST_F(SiteLocalCopyTest, SameDeviceReadsTheSharedFolder) {
  otherDevice = false;
  std::string folder;
  // Same device and no force: 255, the shared folder is read in place and no local folder is made.
  EXPECT_EQ(Copy(folder), 255);
  EXPECT_EQ(folder, shared.Path());
  EXPECT_FALSE(fs::exists(Local()));
  // Forcing copies even on the same device, and the local folder is then used.
  EXPECT_EQ(Copy(folder, true), 0);  // forced
  EXPECT_EQ(folder, Local());
}

TEST_F(SiteLocalCopyTest, FirstCopyKeepsSizesAndTimesAndASecondCopiesNothing) {
  std::string folder;
  ASSERT_EQ(Copy(folder), 0);
  EXPECT_EQ(folder, Local());
  EXPECT_EQ(copied.size(), 5u);  // idx, 000, 001, nmx, upd
  for (const auto& e : fs::directory_iterator(shared.Path())) {
    std::string local = Local() + "/" + e.path().filename().string();
    ASSERT_TRUE(fs::exists(local)) << local;
    struct stat a, b;
    stat(e.path().c_str(), &a);
    stat(local.c_str(), &b);
    EXPECT_EQ(a.st_size, b.st_size);
    EXPECT_EQ(b.st_mtime, 1600000000);
  }
  // Nothing changed since the last copy, so no file is copied again.
  EXPECT_EQ(Copy(folder), 0);
  EXPECT_TRUE(copied.empty());
}

TEST_F(SiteLocalCopyTest, OnlyAChangedFileIsCopied) {
  std::string folder;
  ASSERT_EQ(Copy(folder), 0);
  // Only this file's time moves, and only it is copied.
  SetTime(shared / "loggerdb.001", 1600000100);
  EXPECT_EQ(Copy(folder), 0);
  EXPECT_EQ(copied, std::vector<std::string>{"loggerdb.001"});
}

TEST_F(SiteLocalCopyTest, FailedCopyReadsTheSharedFolderAfterTryingEveryFile) {
  failOn = "loggerdb.000";
  std::string folder;
  // One file fails, yet all five are tried and the rest reach the local folder; the result falls
  // back to the share.
  EXPECT_EQ(Copy(folder), 255);
  EXPECT_EQ(folder, shared.Path());
  EXPECT_EQ(copied.size(), 5u);
  EXPECT_TRUE(fs::exists(Local() + "/loggerdb.idx"));
  failOn.clear();
  // Once the failure stops, only the file that failed before is copied.
  EXPECT_EQ(Copy(folder), 0);
  EXPECT_EQ(copied, std::vector<std::string>{"loggerdb.000"});
}

TEST_F(SiteLocalCopyTest, ReadOnlyLocalFileIsOverwritten) {
  std::string folder;
  ASSERT_EQ(Copy(folder), 0);
  // A read-only local file is still replaced when its shared file changes.
  chmod((Local() + "/loggerdb.idx").c_str(), 0444);
  SetTime(shared / "loggerdb.idx", 1600000200);
  EXPECT_EQ(Copy(folder), 0);
  EXPECT_EQ(copied, std::vector<std::string>{"loggerdb.idx"});
}

TEST_F(SiteLocalCopyTest, UnreachableSharedFolderReadsTheLastCopy) {
  std::string folder;
  ASSERT_EQ(Copy(folder), 0);
  fs::remove_all(shared.Path());
  // With the share gone the call still succeeds and hands back the last local copy.
  EXPECT_EQ(Copy(folder), 0);
  EXPECT_EQ(folder, Local());
  CSiteDatabase db(settings, &env);
  // Given the same environment and true, the database reads from the local copy, so the second
  // data file's site is still found.
  db.OpenLoggerDatabase(shared.Path(), true);
  auto out = std::make_unique<SiteRecord>();
  EXPECT_EQ(db.ReadSite("EFGH456", *out), 0);
  EXPECT_EQ(SiteDescription(*out), "second");
  db.Release();
}

TEST_F(SiteLocalCopyTest, LocalFilesTheSharedFolderLacksStay) {
  std::string folder;
  ASSERT_EQ(Copy(folder), 0);
  fs::remove(shared / "loggerdb.001");
  EXPECT_EQ(Copy(folder), 0);
  // Removing a file from the share does not remove its local copy.
  EXPECT_TRUE(fs::exists(Local() + "/loggerdb.001"));
}

TEST_F(SiteLocalCopyTest, CopyTakesTheSharedFilesRealName) {
  std::string folder;
  ASSERT_EQ(Copy(folder), 0);
  fs::rename(shared / "loggerdb.idx", shared / "LOGGERDB.IDX");
  SetTime(shared / "LOGGERDB.IDX", 1600000300);
  EXPECT_EQ(Copy(folder), 0);
  // The local copy takes the shared file's new case and the old-case copy is gone.
  EXPECT_TRUE(fs::exists(Local() + "/LOGGERDB.IDX"));
  EXPECT_FALSE(fs::exists(Local() + "/loggerdb.idx"));
  // A base name in yet another case still lists all five local files.
  std::vector<DatabaseFileInfo> files = ListDatabaseFiles(Local(), "LoggerDB");
  EXPECT_EQ(files.size(), 5u);
}

// A local-copy folder carried over from an older install in another case is the one used, with
// the share up (the copy goes into it) and with the share unreachable (its last copy is read).
TEST_F(SiteLocalCopyTest, LocalFolderInAnotherCaseIsUsed) {
  // An upper-case local folder exists before the first copy and takes the place of "localdbs".
  const std::string upper = current / "LOCALDBS";
  ASSERT_TRUE(fs::create_directory(upper));
  std::string folder;
  ASSERT_EQ(Copy(folder), 0);
  EXPECT_EQ(folder, upper);
  EXPECT_FALSE(fs::exists(Local()));
  EXPECT_TRUE(fs::exists(upper + "/loggerdb.001"));
  EXPECT_EQ(Copy(folder), 0);
  EXPECT_TRUE(copied.empty());

  for (bool shareUp : {true, false}) {
    if (!shareUp) fs::remove_all(shared.Path());
    CSiteDatabase db(settings, &env);
    db.OpenLoggerDatabase(shared.Path(), true);
    EXPECT_EQ(db.Folder(), upper) << (shareUp ? "share up" : "share unreachable");
    auto out = std::make_unique<SiteRecord>();
    EXPECT_EQ(db.ReadSite("EFGH456", *out), 0);
    EXPECT_EQ(SiteDescription(*out), "second");
    int walked = 0;
    // Each read that returns 1 counts one site; any other result ends the walk.
    for (int r = db.ReadFirstSite(*out); r == 1; r = db.ReadNextSite(*out)) ++walked;
    EXPECT_EQ(walked, 2);
    db.Close();
  }
  EXPECT_FALSE(fs::exists(Local()));
}

TEST_F(SiteLocalCopyTest, WalkOnTheLocalCopyDeletesOddIdsInBothDatabases) {
  // Rewrites the share with one normal id and the short id "ODD1", before any copy is made.
  CSiteDatabaseWriter writer(shared.Path(), "loggerdb");
  writer.Add("ABCD123", *MakeSite(settings, "ABCD123"));
  writer.Add("ODD1", *MakeSite(settings, "ODD1"));
  ASSERT_TRUE(writer.Write());
  CSiteDatabase db(settings, &env);
  db.OpenLoggerDatabase(shared.Path(), true);
  EXPECT_EQ(db.Folder(), Local());
  auto out = std::make_unique<SiteRecord>();
  ASSERT_EQ(db.ReadFirstSite(*out), 1);
  // The walk yields the first site and then stops at -1 instead of returning the odd id.
  EXPECT_EQ(db.ReadNextSite(*out), -1);
  db.Close();
  // The byte the index-map tests set to mark the second entry deleted is set in the shared index
  // and in its local copy.
  EXPECT_EQ(static_cast<std::uint8_t>(shared.Read("loggerdb.idx")[132 + 24 + 22]), 1);
  EXPECT_EQ(static_cast<std::uint8_t>(current.Read("localdbs/loggerdb.idx")[132 + 24 + 22]), 1);
}

}  // namespace
}  // namespace korv
