// The real writers of the suite's tagged files (store/support/TaggedWriters.h) tried from outside:
// a sibling program in a process of its own (store/support/SiblingProcess.h) keeps a file open
// across saves and writes through that handle, saves under the file's lock while this process
// saves, and holds the file while a save waits for it. Nothing either of them wrote is lost.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "store/support/ScratchFolder.h"
#include "store/support/SiblingProcess.h"
#include "store/support/TaggedWriters.h"

namespace korv {
namespace {

using namespace test;

class TaggedSavesSiblingProcessTest : public ::testing::TestWithParam<TaggedWriter> {
 protected:
  void SetUp() override {
    saved_ = DefaultFileEnvironment();
    DefaultFileEnvironment().errorLogPath = logs_ / "FileErrors.txt";
    ASSERT_TRUE(sibling_.Running());
    ASSERT_TRUE(Save("old"));
  }
  void TearDown() override { DefaultFileEnvironment() = saved_; }

  std::string Path() const { return folder_ / GetParam().file; }
  bool Save(const std::string& text) { return GetParam().save(folder_.Path(), text); }
  std::optional<std::string> Text() const { return GetParam().read(folder_.Path()); }

  ScratchFolder folder_;
  ScratchFolder logs_;
  SiblingProcess sibling_;
  FileEnvironment saved_;
};

TEST_P(TaggedSavesSiblingProcessTest, WhatTheSiblingWritesThroughAHandleItKeptOpenAcrossSavesStays) {
  ASSERT_EQ(sibling_.Ask("open " + Path()), "ok");
  ASSERT_TRUE(Save("new"));
  ASSERT_EQ(sibling_.Ask("write 7 kept-handle"), "ok");
  ASSERT_TRUE(Save("newer"));
  ASSERT_EQ(sibling_.Ask("write 8 kept-again"), "ok");
  ASSERT_EQ(sibling_.Ask("close"), "ok");
  EXPECT_TRUE(IsWholeTaggedFile(ReadBytes(Path())));
  EXPECT_EQ(Text(), "newer");
  EXPECT_EQ(SiblingText(Path(), kSiblingTag2), "kept-handle");
  EXPECT_EQ(SiblingText(Path(), kSiblingNewTag2), "kept-again");
}

TEST_P(TaggedSavesSiblingProcessTest, SavesMadeWhileTheSiblingSavesUnderTheLockKeepEveryRecord) {
  constexpr int kSiblingSaves = 40;
  constexpr int kSaves = 8;
  ASSERT_TRUE(sibling_.Tell("loop " + Path() + " 8 " + std::to_string(kSiblingSaves)));
  for (int i = 0; i < kSaves; ++i) EXPECT_TRUE(Save("save-" + std::to_string(i)));
  ASSERT_EQ(sibling_.Answer(), "ok");
  EXPECT_TRUE(IsWholeTaggedFile(ReadBytes(Path())));
  EXPECT_EQ(Text(), "save-" + std::to_string(kSaves - 1));
  EXPECT_EQ(SiblingText(Path(), kSiblingNewTag2), "loop-" + std::to_string(kSiblingSaves - 1));
}

// The save waits while the sibling holds the file (its open pauses and tries again), and goes
// through once the sibling lets it go; what the sibling wrote while holding it stays.
TEST_P(TaggedSavesSiblingProcessTest, AFileTheSiblingHoldsIsSavedOnceItLetsGo) {
  ASSERT_EQ(sibling_.Ask("open " + Path()), "ok");
  ASSERT_EQ(sibling_.Ask("hold " + Path()), "ok");
  ASSERT_EQ(sibling_.Ask("write 7 while-held"), "ok");
  std::atomic<int> pauses{0};
  DefaultFileEnvironment().sleep = [&pauses](std::chrono::milliseconds) {
    ++pauses;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  std::atomic<bool> saved{false};
  std::thread save([&] { saved = Save("unheld"); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (pauses == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(pauses, 0) << "the save waited for the sibling";
  ASSERT_EQ(sibling_.Ask("release"), "ok");
  save.join();
  ASSERT_EQ(sibling_.Ask("close"), "ok");
  EXPECT_TRUE(saved);
  EXPECT_EQ(Text(), "unheld");
  EXPECT_EQ(SiblingText(Path(), kSiblingTag2), "while-held");
}

INSTANTIATE_TEST_SUITE_P(Writers, TaggedSavesSiblingProcessTest, ::testing::ValuesIn(kTaggedWriters), TaggedWriterName);

}  // namespace
}  // namespace korv
