/*
 * Tests OpenCFile, which opens a stdio file after matching its name in any case and returns an
 * owning pointer that is empty when the open fails. For a write, append or update mode it refuses
 * a symbolic link standing in the file's place, while a read follows the link.
 */
#include "store/files/OpenCFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

TEST(OpenCFile, FindsTheFileWhateverTheCaseOfItsName) {
  test::ScratchFolder dir;
  dir.Write("coma0102.tmp", "report");
  CFilePtr f = OpenCFile(dir / "COMA0102.TMP", "rb");
  ASSERT_TRUE(f);
  char buf[16] = {};
  // fread sees the six bytes of the file stored in lower case, so the upper-case name found it.
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f.get()), 6u);
  EXPECT_STREQ(buf, "report");
  EXPECT_FALSE(OpenCFile(dir / "missing.tmp", "rb"));
}

// A capture file's place in the shared folder may hold a planted link: a write never follows it,
// a read may.
TEST(OpenCFile, AWriteNeverFollowsALinkInTheFilesPlace) {
  test::ScratchFolder dir, outside;
  outside.Write("target", "precious");
  std::filesystem::create_symlink(outside / "target", dir / "comn0100.tmp");
  // Plain write, append, update and write-plus all count as writing, and each must refuse the
  // link.
  for (const char* mode : {"wb", "ab", "r+b", "w+"}) {
    SCOPED_TRACE(mode);
    EXPECT_FALSE(OpenCFile(dir / "comn0100.tmp", mode));
  }
  EXPECT_EQ(outside.Read("target"), "precious");
  // A read follows the same link to the target outside the folder.
  EXPECT_TRUE(OpenCFile(dir / "comn0100.tmp", "rb"));

  CFilePtr written = OpenCFile(dir / "coma0100.tmp", "wb");
  ASSERT_TRUE(written);
  std::fputs("report", written.get());
  written.reset();
  // "ab" on an ordinary file appends after the earlier bytes instead of truncating, so the file
  // reads "report more".
  CFilePtr appended = OpenCFile(dir / "coma0100.tmp", "ab");
  ASSERT_TRUE(appended);
  std::fputs(" more", appended.get());
  appended.reset();
  EXPECT_EQ(dir.Read("coma0100.tmp"), "report more");
}

}  // namespace
}  // namespace korv
