// A folder's entries listed without exceptions, also when the folder's read fails part-way.
#include "store/files/FolderEntries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "store/support/FailingFolderReads.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The folder is large enough that a read failing part-way leaves entries both before and after the
// failure.
constexpr int kEntries = 2000;

TEST(FolderEntries, EveryEntryOnceAndAVisitorMayStopEarly) {
  ScratchFolder dir;
  FillFolder(dir / "shared", 50);
  std::set<std::string> names;
  // ForEachFolderEntry returns true whenever the listing ran without a failed read, including when
  // the visitor returned false to stop early.
  EXPECT_TRUE(ForEachFolderEntry(dir / "shared", [&](const fs::directory_entry& e) {
    names.insert(e.path().filename().string());
    return true;
  }));
  EXPECT_EQ(names.size(), 50u);
  int visited = 0;
  EXPECT_TRUE(ForEachFolderEntry(dir / "shared", [&](const fs::directory_entry&) { return ++visited < 3; }));
  EXPECT_EQ(visited, 3);
}

TEST(FolderEntries, AMissingFolderListsNothing) {
  ScratchFolder dir;
  int visited = 0;
  // A missing folder returns false and never calls the visitor.
  EXPECT_FALSE(ForEachFolderEntry(dir / "gone", [&](const fs::directory_entry&) { return ++visited > 0; }));
  EXPECT_EQ(visited, 0);
}

// The failure is real: a plain walk over the same folder throws where the listing ends quietly.
TEST(FolderEntries, AReadFailingPartWayEndsTheListingThereWithoutAnException) {
  ScratchFolder dir;
  const std::string folder = dir / "shared";
  FillFolder(folder, kEntries);
  // InChild runs the body on its own and hands back its result, or kChildThrew when it threw. The
  // failing reads set up inside it stay there.
  EXPECT_EQ(InChild([&] {
              FailFolderReadsPartWayThrough(folder);
              int visited = 0;
              const bool whole = ForEachFolderEntry(folder, [&](const fs::directory_entry&) { return ++visited > 0; });
              // The result is 0 only when the listing ended short of the whole folder without
              // throwing, after some entries but not all.
              return !whole && visited > 0 && visited < kEntries ? 0 : 1;
            }),
            0);
  EXPECT_EQ(InChild([&] {
              FailFolderReadsPartWayThrough(folder);
              for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
                (void)e;
                DefaultFileEnvironment().folderEntryPassed(folder);
              }
              return 0;
            }),
            kChildThrew);
}

}  // namespace
}  // namespace korv
