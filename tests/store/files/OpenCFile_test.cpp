#include "store/files/OpenCFile.h"

#include <gtest/gtest.h>

#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

TEST(OpenCFile, FindsTheFileWhateverTheCaseOfItsName) {
  test::ScratchFolder dir;
  dir.Write("coma0102.tmp", "report");
  CFilePtr f = OpenCFile(dir / "COMA0102.TMP", "rb");
  ASSERT_TRUE(f);
  char buf[16] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f.get()), 6u);
  EXPECT_STREQ(buf, "report");
  EXPECT_FALSE(OpenCFile(dir / "missing.tmp", "rb"));
}

}  // namespace
}  // namespace korv
