// The power cut layer of the tests (store/support/PowerCut.h) against its model: a child process
// changes files through the file environment, its power goes, and only what it forced is left.
#include "store/support/PowerCut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/files/FolderUtils.h"
#include "store/files/ForceToDisk.h"
#include "store/files/SafeStdioFile.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ChildEnd;
using test::PowerCut;
using test::ScratchFolder;
namespace fs = std::filesystem;

constexpr unsigned kReadWrite =
    FileMode::modeReadWrite | FileMode::modeCreate | FileMode::modeNoTruncate | FileMode::shareDenyNone | FileMode::typeBinary;

enum class Force { kNo, kYes };

// bytes at offset at of the file (made when missing), forced to disk or not.
void Put(const std::string& path, const std::string& bytes, Force force = Force::kNo, std::int64_t at = 0) {
  CSafeStdioFile file;
  if (!file.Open(path, kReadWrite) || file.Seek(at, SEEK_SET) != at || !file.Write(bytes.data(), bytes.size())) return;
  if (force == Force::kYes) file.ForceToDisk();
}

void Cut(const std::string& path, std::int64_t length, Force force = Force::kNo) {
  CSafeStdioFile file;
  if (!file.Open(path, kReadWrite) || !file.SetLength(length)) return;
  if (force == Force::kYes) file.ForceToDisk();
}

void Move(const std::string& from, const std::string& to) { FileCalls().rename(from.c_str(), to.c_str()); }

using Files = std::vector<std::pair<std::string, std::optional<std::string>>>;  // name: bytes, or none

struct LayerCase {
  const char* name;
  Files before;  // on disk when the child begins
  std::function<void(const std::string& root)> work;
  Files after;  // after the power cut
};

void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

const std::optional<std::string> kGone;

const LayerCase kLayerCases[] = {
    {"AWriteNotForcedIsLost", {{"a", "old"}}, [](const std::string& r) { Put(r + "/a", "new!"); }, {{"a", "old"}}},
    {"AForcedWriteIsKept", {{"a", "old"}}, [](const std::string& r) { Put(r + "/a", "newer", Force::kYes); },
     {{"a", "newer"}}},
    {"AWriteAfterTheForceIsLost", {{"a", "old"}},
     [](const std::string& r) {
       Put(r + "/a", "AAAA", Force::kYes);
       Put(r + "/a", "BB");
       Put(r + "/a", "CCCCCC", Force::kNo, 2);
     },
     {{"a", "AAAA"}}},
    {"ACutNotForcedIsLost", {{"a", "abcdef"}}, [](const std::string& r) { Cut(r + "/a", 2); }, {{"a", "abcdef"}}},
    {"AForcedCutIsKept", {{"a", "abcdef"}}, [](const std::string& r) { Cut(r + "/a", 2, Force::kYes); }, {{"a", "ab"}}},
    {"AGrowthNotForcedIsLost", {{"a", "ab"}}, [](const std::string& r) { Cut(r + "/a", 9); }, {{"a", "ab"}}},
    {"ANewFileNotForcedIsGone", {}, [](const std::string& r) { Put(r + "/b", "x"); }, {{"b", kGone}}},
    {"ANewFileForcedItselfIsKept", {}, [](const std::string& r) { Put(r + "/b", "x", Force::kYes); }, {{"b", "x"}}},
    {"ANewFileWhoseFolderAloneWasForcedIsEmpty", {},
     [](const std::string& r) {
       Put(r + "/b", "x");
       ForceFolder(r);
     },
     {{"b", ""}}},
    {"ARenameNotForcedIsLost", {{"a", "1"}}, [](const std::string& r) { Move(r + "/a", r + "/c"); },
     {{"a", "1"}, {"c", kGone}}},
    {"ARenameOverAFileNotForcedBringsBothBack", {{"a", "1"}, {"c", "2"}},
     [](const std::string& r) { Move(r + "/a", r + "/c"); }, {{"a", "1"}, {"c", "2"}}},
    {"ARenameWhoseFolderWasForcedIsKept", {{"a", "1"}, {"c", "2"}},
     [](const std::string& r) {
       Move(r + "/a", r + "/c");
       ForceFolder(r);
     },
     {{"a", kGone}, {"c", "1"}}},
    {"AFileForcedAfterALostRenameHasItsDataUnderItsOldName", {{"a", "1"}},
     [](const std::string& r) {
       Move(r + "/a", r + "/c");
       Put(r + "/c", "22", Force::kYes);
     },
     {{"a", "22"}, {"c", kGone}}},
    {"ARemovalNotForcedIsLost", {{"a", "1"}}, [](const std::string& r) { FileCalls().unlink((r + "/a").c_str()); },
     {{"a", "1"}}},
    {"ARemovedFileLosesItsLastWrites", {{"a", "1"}},
     [](const std::string& r) {
       Put(r + "/a", "2");
       FileCalls().unlink((r + "/a").c_str());
     },
     {{"a", "1"}}},
    {"AForcedRemovalIsKept", {{"a", "1"}},
     [](const std::string& r) {
       FileCalls().unlink((r + "/a").c_str());
       ForceFolderOf(r + "/a");
     },
     {{"a", kGone}}},
    {"ALinkNotForcedIsLost", {{"a", "1"}},
     [](const std::string& r) { FileCalls().link((r + "/a").c_str(), (r + "/d").c_str()); },
     {{"a", "1"}, {"d", kGone}}},
    {"ANewFolderNotForcedIsGoneWithAllInIt", {},
     [](const std::string& r) {
       std::string sub = r + "/sub";
       MakeFolderPath(sub);
       Put(sub + "/f", "x", Force::kYes);
     },
     {{"sub/f", kGone}, {"sub", kGone}}},
    {"ANewFolderForcedItselfIsKept", {},
     [](const std::string& r) {
       std::string sub = r + "/sub";
       MakeFolderPath(sub);
       Put(sub + "/f", "x");
       ForceFolder(sub);
     },
     {{"sub", "(folder)"}, {"sub/f", ""}}},
    {"AFolderForcedInItsParentKeepsAForcedFile", {},
     [](const std::string& r) {
       std::string sub = r + "/sub";
       MakeFolderPath(sub);
       ForceFolder(r);
       Put(sub + "/f", "x", Force::kYes);
     },
     {{"sub/f", "x"}}},
    {"AWholeCopyRenamedWithoutItsFolderForcedLeavesTheOldCopy", {{"copy", "old copy"}},
     [](const std::string& r) {
       Put(r + "/copy.new", "new copy", Force::kYes);
       Move(r + "/copy.new", r + "/copy");
     },
     {{"copy", "old copy"}, {"copy.new", "new copy"}}},
    {"AWholeCopyNotForcedBeforeItsRenameLeavesAnEmptyCopy", {{"copy", "old copy"}},
     [](const std::string& r) {
       Put(r + "/copy.new", "new copy");
       Move(r + "/copy.new", r + "/copy");
       ForceFolder(r);
     },
     {{"copy", ""}, {"copy.new", kGone}}},
    {"AWholeCopyForcedAndRenamedWithItsFolderForcedIsTheNewCopy", {{"copy", "old copy"}},
     [](const std::string& r) {
       Put(r + "/copy.new", "new copy", Force::kYes);
       Move(r + "/copy.new", r + "/copy");
       ForceFolder(r);
     },
     {{"copy", "new copy"}, {"copy.new", kGone}}},
};

class PowerCutLayerTest : public ::testing::TestWithParam<LayerCase> {
 protected:
  void SetUp() override {
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
    fs::create_directories(root);
  }

  // The file's bytes, or none when it is not there.
  std::optional<std::string> Held(const std::string& name) const {
    if (!fs::exists(root + "/" + name)) return std::nullopt;
    if (fs::is_directory(root + "/" + name)) return "(folder)";
    return scratch.Read("t/" + name);
  }

  ScratchFolder scratch;
  std::string root = scratch / "t";
  PowerCut cut{scratch / "side", {scratch / "t"}};
};

TEST_P(PowerCutLayerTest, LeavesWhatWasForced) {
  for (const auto& [name, bytes] : GetParam().before) scratch.Write("t/" + name, *bytes);
  ASSERT_EQ(RunWithPowerCut(cut, [this] { GetParam().work(root); }), ChildEnd::kFinished);
  const test::PowerCutLoss loss = cut.LoseUnforced();
  EXPECT_TRUE(loss.Undone()) << loss;
  for (const auto& [name, bytes] : GetParam().after) EXPECT_EQ(Held(name), bytes) << name;
  EXPECT_FALSE(fs::exists(scratch / "side/stash"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerCutLayerTest, ::testing::ValuesIn(kLayerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The power goes before a numbered call: a file made, written, forced itself, then its folder.
struct CutBeforeCase {
  const char* name;
  std::uint64_t cutBefore;
  ChildEnd end;
  std::optional<std::string> file;
};

void PrintTo(const CutBeforeCase& c, std::ostream* os) { *os << c.name; }

class PowerCutBeforeACallTest : public ::testing::TestWithParam<CutBeforeCase> {
 protected:
  ScratchFolder scratch;
  std::string root = scratch / "t";
  PowerCut cut{scratch / "side", {scratch / "t"}};
};

const CutBeforeCase kCutBeforeCases[] = {
    {"BeforeTheMaking", 1, ChildEnd::kCut, std::nullopt},
    {"BeforeTheWrite", 2, ChildEnd::kCut, std::nullopt},
    {"BeforeTheFileIsForced", 3, ChildEnd::kCut, std::nullopt},
    {"BeforeTheFolderIsForced", 4, ChildEnd::kCut, "x"},
    {"AfterTheEnd", 5, ChildEnd::kFinished, "x"},
};

TEST_P(PowerCutBeforeACallTest, KeepsTheCallsBeforeIt) {
  fs::create_directories(root);
  const std::string path = root + "/f";
  const ChildEnd end = RunWithPowerCut(
      cut,
      [&path] {
        const int fd = FileCalls().open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (FileCalls().write(fd, "x", 1) == 1) ForceFileData(fd);
        ForceFolderOf(path);
      },
      GetParam().cutBefore);
  EXPECT_EQ(end, GetParam().end);
  const test::PowerCutLoss loss = cut.LoseUnforced();
  EXPECT_TRUE(loss.Undone()) << loss;
  EXPECT_EQ(fs::exists(path) ? std::optional<std::string>(scratch.Read("t/f")) : std::nullopt, GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerCutBeforeACallTest, ::testing::ValuesIn(kCutBeforeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Names outside the folders under test are left alone, whatever the child did to them.
TEST(PowerCutLayer, LeavesNamesOutsideTheFoldersUnderTestAlone) {
  ScratchFolder scratch;
  fs::create_directories(scratch / "t");
  PowerCut cut(scratch / "side", {scratch / "t"});
  ASSERT_EQ(RunWithPowerCut(cut, [&scratch] { Put(scratch / "outside", "x"); }), ChildEnd::kFinished);
  EXPECT_TRUE(cut.LoseUnforced().Undone());
  EXPECT_EQ(scratch.Read("outside"), "x");
}

}  // namespace
}  // namespace korv
