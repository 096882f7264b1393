// Shared files that anybody who can write the data folder may have grown or planted: a message
// store of hundreds of MiB of zeros (millions of empty records) is walked in goes of a limited
// time, one a timer second, each going on from where the last stood, with memory for one piece of
// the file; an alarm store too large to list is refused with a line in the error log, not an abort.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/core/AlarmCore.h"
#include "app/core/AlarmStoreFile.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/support/AlarmWorld.h"
#include "store/support/ByteFiles.h"

namespace korv {
namespace {

using namespace test;
using namespace std::chrono_literals;

constexpr std::int64_t kMiB = 1024 * 1024;

// A file of size bytes that are all zero but for bytes written at its end, holding no disk.
void WriteSparse(const std::string& path, std::int64_t size, const std::vector<std::uint8_t>& tail = {}) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  if (!tail.empty()) {
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), size), static_cast<ssize_t>(tail.size()));
  }
  close(fd);
}

void PutBytes(const std::string& path, std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// The process's high-water mark of resident memory, in MiB.
std::int64_t PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// A clock that moves on a millisecond at each look, so that a go's time is a count of looks.
CWalkSlice::Clock SteppingClock() {
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  return [now] { return *now += 1ms; };
}

class HostileSharedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.AddSite("AB12345", "Reservoir inlet", "07700900123");
    world.WriteSites();
    settings = world.Settings();
  }
  CAlarmCore& Core() {
    if (!core) core = std::make_unique<CAlarmCore>(settings, world.texts, window);
    return *core;
  }

  AlarmWorld world;
  AlarmCoreSettings settings;
  FakeAlarmWindow window;
  std::unique_ptr<CAlarmCore> core;
};

TEST_F(HostileSharedFilesTest, AHugeMessageStoreOfZerosIsWalkedInGoesAndItsMessageStillTaken) {
  // 256 MiB of empty records (a zero header declares an active record of no bytes), then one
  // message, where the walk of zero-length records lands on it.
  const std::int64_t zeros = 256 * kMiB / 6 * 6;
  const auto message = MessageRecord("07700900123", PayloadText(PayloadBytes("AB12345", 1, 2, {7, 9, 5, 3, 19}, 0)));
  WriteSparse(world.Data("msgstore.sms"), zeros, QueueFile({{0, message}}));
  Core().MessageStore().SetWalkClock(SteppingClock());

  const std::int64_t peakBefore = PeakResidentMiB();
  int seconds = 0;
  int deleted = 0;
  for (; seconds < 10000 && deleted == 0; ++seconds) {
    deleted = Core().WalkMessageStore();
    EXPECT_FALSE(Core().MessageStore().IsOpen()) << "the file is let go between two seconds";
    if (deleted == 0) {
      ASSERT_TRUE(Core().MessageStore().WalkPaused()) << "second " << seconds;
    }
  }
  EXPECT_EQ(deleted, 1);
  EXPECT_GT(seconds, 20) << "the walk was spread over many seconds";
  EXPECT_LT(PeakResidentMiB() - peakBefore, 64) << "one piece of the file in memory, never the file";
  EXPECT_EQ(ReadBytes(world.Data("alarmin.adt")).size(), 37u);
  EXPECT_EQ(Core().WalkMessageStore(), 0) << "a walk again, over the deleted message";
}

// A message put into a slot behind a paused walk's place is found: the change seen while the walk
// paused makes the file walked again from its start.
TEST_F(HostileSharedFilesTest, AMessagePutBehindAPausedWalkIsTakenByTheNextWalk) {
  auto message = MessageRecord("07700900123", PayloadText(PayloadBytes("AB12345", 1, 2, {7, 9, 5, 3, 19}, 0)));
  WriteSparse(world.Data("msgstore.sms"), 8 * kMiB);
  PutBytes(world.Data("msgstore.sms"), 0, QueueFile({{1, std::vector<std::uint8_t>(220, 0)}}));  // a free slot
  Core().MessageStore().SetWalkClock(SteppingClock());
  ASSERT_EQ(Core().WalkMessageStore(), 0);
  ASSERT_TRUE(Core().MessageStore().WalkPaused());
  // The program that stores messages reuses the free slot, behind the walk. File times move on in
  // ticks of a few milliseconds: the write must fall in a later one to be seen as a change.
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(Core().MessageStore().Append(message, false), 1);
  int deleted = 0;
  for (int second = 0; second < 1000 && deleted == 0; ++second) deleted = Core().WalkMessageStore();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(ReadBytes(world.Data("msgstore.sms"))[0], 1) << "the message was taken and marked deleted";
}

TEST_F(HostileSharedFilesTest, AnAlarmStoreTooLargeToListIsRefusedWithAReason) {
  const auto recordSize = static_cast<std::int64_t>(kAlarmStoreRecordSize);
  WriteSparse(world.Data("alarmin.adt"), (kMaxListedStoreRecords + 1) * recordSize);
  CAlarmList& list = Core().GetAlarmList();
  list.Load(true, true, 1000000, kWorldNow);
  EXPECT_EQ(list.GetCount(), 0);
  const std::string log = world.dir.Read("FileErrors.txt");
  EXPECT_NE(log.find("alarmin.adt: 16777217 alarms, more than the 16777216 a list can hold: none listed"),
            std::string::npos)
      << log;

  // One record fewer is listed as any store is (here: no alarm in it is unacknowledged and recent).
  EXPECT_FALSE(AlarmStoreTooLargeToList(world.Data("missing.adt")));
  WriteSparse(world.dir / "small.adt", kMaxListedStoreRecords * recordSize);
  EXPECT_FALSE(AlarmStoreTooLargeToList(world.dir / "small.adt"));
}

}  // namespace
}  // namespace korv
