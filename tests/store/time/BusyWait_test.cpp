// BusyWait measures on the monotonic clock and sleeps; a fake clock makes long waits instant,
// and a few real waits check the defaults.

#include "store/time/BusyWait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace korv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock that only moves when the waiter sleeps (or when a test steps it).
struct FakeTime {
  Clock::time_point now{};
  std::vector<std::chrono::milliseconds> sleeps;
  WaitEnvironment Environment() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds ms) {
              sleeps.push_back(ms);
              now += ms;
            }};
  }
};

TEST(BusyWait, SleepsTheWholeWaitInsteadOfSpinning) {
  FakeTime time;
  BusyWait(10, 250, time.Environment());
  EXPECT_THAT(time.sleeps, ::testing::ElementsAre(10250ms));
  EXPECT_EQ(time.now, Clock::time_point{} + 10250ms);
}

TEST(BusyWait, NothingOrLessReturnsAtOnce) {
  for (auto [s, ms] : {std::pair{0, 0}, std::pair{0, -5}, std::pair{-1, 500}}) {
    FakeTime time;
    BusyWait(s, ms, time.Environment());
    EXPECT_TRUE(time.sleeps.empty()) << s << " " << ms;
  }
}

TEST(BusyWait, ShortSleepsAreTopedUpUntilTheTarget) {
  FakeTime time;
  WaitEnvironment env = time.Environment();
  env.sleep = [&time](std::chrono::milliseconds ms) {
    time.sleeps.push_back(ms);
    time.now += ms / 2 + 1ms;  // the system wakes us early
  };
  BusyWait(1, 0, env);
  EXPECT_GE(time.now, Clock::time_point{} + 1s);
  EXPECT_GT(time.sleeps.size(), 1u);
}

TEST(BusyWait, RealWaitTakesItsTimeAcrossWholeSeconds) {
  const auto start = Clock::now();
  BusyWait(1, 500);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 2500ms);
}

TEST(BusyWait, RealZeroWaitReturnsAtOnce) {
  const auto start = Clock::now();
  BusyWait(0, 0);
  EXPECT_LT(Clock::now() - start, 500ms) << "a wait of a whole second or more would be a fault";
}

}  // namespace
}  // namespace korv
