// A new file that appears under its name whole or not at all: written under a temporary name,
// forced to disk, then linked to its name, never over a file that is there; temporaries a kill
// left go at the next start, a running writer's stay, and whatever else stands under a
// temporary's name is neither waited on nor removed.
#include "store/files/LinkedNewFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "store/support/PlantedEntries.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr unsigned kTextWrite = FileMode::modeWrite | FileMode::shareExclusive | FileMode::typeText;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(LinkedNewFile, TheTextShowsUnderItsNameOnlyOnceWholeAndNeverOverAFileThatIsThere) {
  ScratchFolder dir;
  dir.Write("Taken.TXT", "kept");
  {
    CLinkedNewFile file;
    ASSERT_TRUE(file.Make(dir.Path(), kTextWrite));
    ASSERT_TRUE(file.File().WriteLine("line one\nline two"));
    const std::set<std::string> whileWritten = Names(dir.Path());
    ASSERT_EQ(whileWritten.size(), 2u);
    for (const std::string& name : whileWritten) {
      if (name == "Taken.TXT") continue;
      EXPECT_TRUE(IsLinkedNewFileTemporary(name)) << name;
      EXPECT_EQ(name.front(), '.') << "hidden";
      EXPECT_FALSE(name.ends_with(".txt") || name.ends_with(".TXT") || name.back() == 'A' || name.back() == 'a')
          << name << ": no reader of the folder takes it for one of its files";
    }
    EXPECT_EQ(file.LinkAs("taken.txt"), CSafeStdioFile::CreateResult::kExists) << "taken in another case";
    EXPECT_EQ(file.LinkAs("new.txt"), CSafeStdioFile::CreateResult::kCreated);
    EXPECT_EQ(file.Path(), dir / "new.txt");
  }
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"Taken.TXT", "new.txt"})) << "the temporary goes";
  EXPECT_EQ(dir.Read("new.txt"), "line one\r\nline two");
  EXPECT_EQ(dir.Read("Taken.TXT"), "kept");
}

// A file system may keep a new name and lose the data not forced before it: the text is forced
// before its name is made, once however many names are tried, and a text the disk would not force
// gets no name.
TEST(LinkedNewFile, TheTextIsOnDiskBeforeItsNameIsMade) {
  ScratchFolder dir;
  dir.Write("taken.txt", "kept");
  const auto saved = FileCalls();
  std::vector<std::string> calls;
  FileCalls().fdatasync = [&](int fd) {
    calls.push_back("force");
    return saved.fdatasync(fd);
  };
  FileCalls().linkOpen = [&](int fd, const char* made) {
    calls.push_back("link");
    return saved.linkOpen(fd, made);
  };
  {
    CLinkedNewFile file;
    ASSERT_TRUE(file.Make(dir.Path(), kTextWrite));
    ASSERT_TRUE(file.File().WriteLine("text"));
    EXPECT_EQ(file.LinkAs("taken.txt"), CSafeStdioFile::CreateResult::kExists);
    EXPECT_EQ(file.LinkAs("new.txt"), CSafeStdioFile::CreateResult::kCreated);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"force", "link", "link"}));
  FileCalls().fdatasync = [](int) {
    errno = EIO;
    return -1;
  };
  {
    CLinkedNewFile file;
    ASSERT_TRUE(file.Make(dir.Path(), kTextWrite));
    ASSERT_TRUE(file.File().WriteLine("text"));
    EXPECT_EQ(file.LinkAs("other.txt"), CSafeStdioFile::CreateResult::kFailed);
    EXPECT_FALSE(file.Unlinkable()) << "the folder makes links: the writer tries again later";
  }
  FileCalls() = saved;
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"new.txt", "taken.txt"}));
}

TEST(LinkedNewFile, NothingShowsWhenTheFileIsNeverLinked) {
  ScratchFolder dir;
  {
    CLinkedNewFile file;
    ASSERT_TRUE(file.Make(dir.Path(), kTextWrite));
    ASSERT_TRUE(file.File().WriteLine("text"));
  }
  EXPECT_TRUE(Names(dir.Path()).empty());
  CLinkedNewFile missing;
  EXPECT_FALSE(missing.Make(dir / "missing", kTextWrite));
  EXPECT_EQ(missing.LinkAs("x.txt"), CSafeStdioFile::CreateResult::kFailed);
}

TEST(LinkedNewFile, TemporariesThatAKillLeftGoAndARunningWritersStays) {
  ScratchFolder dir;
  dir.Write(".korv-999999-1.tmp", "left by a kill");
  dir.Write(".korv-notes", "not ours");
  dir.Write("a.txt", "forwarded");
  CLinkedNewFile running;
  ASSERT_TRUE(running.Make(dir.Path(), kTextWrite));
  EXPECT_EQ(RemoveLeftTemporaries(dir.Path()), 1);
  const std::set<std::string> names = Names(dir.Path());
  EXPECT_EQ(names.count(".korv-999999-1.tmp"), 0u);
  EXPECT_EQ(names.count(".korv-notes"), 1u);
  EXPECT_EQ(names.count("a.txt"), 1u);
  EXPECT_EQ(names.size(), 3u) << "the running writer's temporary stays";
  ASSERT_TRUE(running.File().WriteLine("text"));
  EXPECT_EQ(running.LinkAs("b.txt"), CSafeStdioFile::CreateResult::kCreated);
  EXPECT_EQ(RemoveLeftTemporaries(dir / "missing"), 0);
}

// Anybody who can write to a forward folder may put a FIFO, a folder or a link under a
// temporary's name: the clean-up passes it by at once, and a temporary a kill left still goes.
class PlantedTemporaryTest : public ::testing::TestWithParam<PlantedEntryCase> {};

TEST_P(PlantedTemporaryTest, IsPassedByWithoutWaitingAndLeftAsItIs) {
  ScratchFolder dir;
  const std::string planted = dir / ".korv-999999-2.tmp";
  GetParam().plant(planted, dir / "aside");
  dir.Write(".korv-999999-1.tmp", "left by a kill");
  int removed = -1;
  ASSERT_TRUE(EndsWithinAMinute([&] { removed = RemoveLeftTemporaries(dir.Path()); }, {planted, dir / "aside"}))
      << "the clean-up waited on the " << GetParam().name;
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(fs::exists(dir / ".korv-999999-1.tmp"));
  EXPECT_EQ(fs::symlink_status(planted).type(), GetParam().type) << "left as it is";
  if (GetParam().type == fs::file_type::symlink && fs::is_regular_file(dir / "aside")) {
    EXPECT_EQ(dir.Read("aside"), "kept");
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, PlantedTemporaryTest, ::testing::ValuesIn(kPlantedEntries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
