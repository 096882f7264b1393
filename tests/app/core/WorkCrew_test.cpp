#include "app/core/WorkCrew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace korv {
namespace {

// A load runs a few passes over each of many pieces: every worker runs every pass once, and a pass
// has ended for all of them when Run returns.
TEST(WorkCrewTest, EveryWorkerRunsEachPassOnceAndThePassEndsBeforeRunReturns) {
  for (unsigned size : {1u, 2u, 5u}) {
    CWorkCrew crew(size);
    ASSERT_EQ(crew.Size(), size);
    std::vector<std::atomic<int>> runs(size);
    for (int pass = 1; pass <= 200; ++pass) {
      crew.Run([&](unsigned worker) { runs[worker].fetch_add(1); });
      for (unsigned worker = 0; worker < size; ++worker) {
        ASSERT_EQ(runs[worker].load(), pass) << size << " workers, worker " << worker << ", pass " << pass;
      }
    }
  }
}

TEST(WorkCrewTest, TheCallerIsWorkerNoughtAndTheOthersAreNot) {
  CWorkCrew crew(3);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::thread::id> ids(crew.Size());
  crew.Run([&](unsigned worker) { ids[worker] = std::this_thread::get_id(); });
  EXPECT_EQ(ids[0], caller);
  EXPECT_NE(ids[1], caller);
  EXPECT_NE(ids[2], caller);
  EXPECT_NE(ids[1], ids[2]);
}

// A helper that runs out of memory must not end the program: the caller gets the failure once
// every worker has ended, and the crew serves the next pass.
TEST(WorkCrewTest, AFailureOfAnyWorkerReachesTheCallerAfterAllHaveEnded) {
  CWorkCrew crew(4);
  for (unsigned failing = 0; failing < crew.Size(); ++failing) {
    std::atomic<int> ended{0};
    EXPECT_THROW(crew.Run([&](unsigned worker) {
      ++ended;
      if (worker == failing) throw std::runtime_error("no memory");
    }),
                 std::runtime_error)
        << "worker " << failing;
    EXPECT_EQ(ended.load(), 4);
  }
  std::atomic<int> after{0};
  crew.Run([&](unsigned) { ++after; });
  EXPECT_EQ(after.load(), 4);
}


TEST(WorkCrewTest, SizeForIsOneForFewItemsAndNeverMoreThanEight) {
  EXPECT_EQ(CWorkCrew::SizeFor(0, 1000), 1u);
  EXPECT_EQ(CWorkCrew::SizeFor(1999, 1000), 1u);
  EXPECT_LE(CWorkCrew::SizeFor(1'000'000, 1000), 8u);
  EXPECT_GE(CWorkCrew::SizeFor(1'000'000, 1000), 1u);
  EXPECT_EQ(CWorkCrew::SizeFor(10, 1000, 3), 3u) << "asked: as asked, whatever the items";
  EXPECT_EQ(CWorkCrew::SizeFor(10, 1000, 20), 8u);
}

}  // namespace
}  // namespace korv
