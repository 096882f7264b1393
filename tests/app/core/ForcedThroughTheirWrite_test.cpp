// The files the steps of a second wrote are forced through the descriptors they were written
// through, never opened again by name: whatever stands under the name by the end of the second (a
// FIFO swapped in) cannot hold the timer second. And after a force that failed, what is written
// again before the file's next force is what the lost steps wrote, never the whole file: a store
// of many alarms does not hold up the second that mends it, and a power cut after it loses nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/support/AlarmWorld.h"
#include "app/support/FailingForces.h"
#include "store/support/ByteFiles.h"
#include "store/support/CountOf.h"
#include "store/support/PlantedEntries.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

std::string LineAt(int minute) {
  return "ALARM " + PayloadText(PayloadBytes("AB12345", 1, 4, {minute, 10, 1, 2, 24}, 0));
}

class ForcedThroughTheirWriteTest : public ::testing::Test {
 protected:
  void SetUp() override { world.WriteForwardingSite(); }
  CAlarmCore& Core() {
    if (!core) core = std::make_unique<CAlarmCore>(world.Settings(), world.texts, window);
    return *core;
  }
  void Capture(int minute) { ASSERT_EQ(Core().ParseAlarmLines(0, world.CaptureFile(CrLf({LineAt(minute)}))), 1); }
  std::string ErrorLog() const {
    const auto b = ReadBytes(world.dir / "FileErrors.txt");
    return std::string(b.begin(), b.end());
  }
  std::string Exchange() const { return world.Data("gisxport/alarm.occ"); }

  AlarmWorld world;
  FakeAlarmWindow window;
  std::unique_ptr<CAlarmCore> core;
};

// Between the capture's steps (its exchange record written) and the second that forces them, a
// FIFO takes the exchange file's name: the second ends, its marks are written, the FIFO is told
// once and the next alarm's record waits for the file, written once it is back.
TEST_F(ForcedThroughTheirWriteTest, AFifoSwappedInBeforeTheForceHoldsNothingUp) {
  Capture(0);
  ASSERT_EQ(ExchangedAlarms(Exchange()).size(), 1u);
  const std::string aside = world.Data("gisxport/alarm.occ.aside");
  fs::rename(Exchange(), aside);
  ASSERT_EQ(::mkfifo(Exchange().c_str(), 0644), 0);
  ASSERT_TRUE(EndsWithinAMinute([&] { Core().WalkMessageStore(); }, {Exchange()})) << "the force waited on the FIFO";
  EXPECT_EQ(Core().Journal().Count(), 0u) << "the steps were forced through their own write, and marked";

  ASSERT_TRUE(EndsWithinAMinute(
      [&] {
        Capture(1);
        for (int second = 0; second < 3; ++second) Core().WalkMessageStore();
      },
      {Exchange()}));
  EXPECT_EQ(Core().Journal().Count(JournalState::kStored), 1u) << "the record waits for its file";
  EXPECT_EQ(CountOf(ErrorLog(), Exchange() + ": a FIFO stands in the file's place"), 1) << ErrorLog();
  EXPECT_EQ(fs::symlink_status(Exchange()).type(), fs::file_type::fifo);

  fs::remove(Exchange());
  fs::rename(aside, Exchange());
  for (int second = 0; second < 3 && Core().Journal().Count() != 0; ++second) Core().WalkMessageStore();
  EXPECT_EQ(Core().Journal().Count(), 0u);
  EXPECT_EQ(ExchangedAlarms(Exchange()).size(), 2u);
}

// The bytes written to files whose path holds a text, counted over the file layer's calls.
class WrittenBytes {
 public:
  explicit WrittenBytes(std::string part) : part_(std::move(part)), saved_(FileCalls()) {
    FileCalls().write = [this](int fd, const void* data, std::size_t count) {
      Count(fd, count);
      return saved_.write(fd, data, count);
    };
    FileCalls().pwrite = [this](int fd, const void* data, std::size_t count, off_t offset) {
      Count(fd, count);
      return saved_.pwrite(fd, data, count, offset);
    };
  }
  ~WrittenBytes() { FileCalls() = saved_; }
  WrittenBytes(const WrittenBytes&) = delete;
  WrittenBytes& operator=(const WrittenBytes&) = delete;
  std::size_t Total() const {
    std::lock_guard lock(mutex_);
    return total_;
  }

 private:
  void Count(int fd, std::size_t count) {
    std::error_code error;
    const std::string path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
    std::lock_guard lock(mutex_);
    if (path.find(part_) != std::string::npos) total_ += count;
  }

  std::string part_;
  FileSystemCalls saved_;
  mutable std::mutex mutex_;
  std::size_t total_ = 0;
};

// A write to files whose path holds a text that fails (EIO) at the nth call from when it is armed.
class FailingWrites {
 public:
  FailingWrites() : saved_(FileCalls()) {
    FileCalls().pwrite = [this](int fd, const void* data, std::size_t count, off_t offset) {
      std::error_code error;
      const std::string path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
      if (left_ > 0 && path.find(part_) != std::string::npos && --left_ == 0) {
        failed_ = true;
        errno = EIO;
        return ssize_t{-1};
      }
      return saved_.pwrite(fd, data, count, offset);
    };
  }
  ~FailingWrites() { FileCalls() = saved_; }
  FailingWrites(const FailingWrites&) = delete;
  FailingWrites& operator=(const FailingWrites&) = delete;
  void Arm(std::string part, int nth = 1) {
    part_ = std::move(part);
    left_ = nth;
  }
  bool Failed() const { return failed_; }

 private:
  FileSystemCalls saved_;
  std::string part_;
  int left_ = 0;
  bool failed_ = false;
};

struct LostForceCase {
  const char* name;
  bool writeAgainFails;  // the write of what the force lost fails too, once
};

void PrintTo(const LostForceCase& c, std::ostream* os) { *os << c.name; }

const LostForceCase kLostForceCases[] = {{"TheForceFails", false}, {"TheForceAndTheWriteAgainFail", true}};

class LostForceTest : public ForcedThroughTheirWriteTest, public ::testing::WithParamInterface<LostForceCase> {};

// A store of 50,000 alarms; the force of the second after a capture fails (and, in a row, the
// write again of what it lost as well). What is written again before the store's next force that
// counts is the new alarm's record, not the store, and the alarm and its steps outlast a power cut.
TEST_P(LostForceTest, OnlyWhatTheLostStepsWroteIsWrittenAgainBeforeTheNextForceCounts) {
  constexpr std::size_t kStored = 50000;
  std::vector<std::uint8_t> store;
  for (std::size_t i = 0; i < kStored; ++i) {
    const auto r = StoreRecord(Alarm("ZZ00001", {0, static_cast<std::uint8_t>(i % 60), 0, 1, 1, 23}, 1, 0, 1));
    store.insert(store.end(), r.begin(), r.end());
  }
  WriteBytes(world.Data("alarmin.adt"), store);
  FailingForces disk;
  FailingWrites writes;
  Core();
  Capture(0);
  disk.Arm("alarmin.adt", 1);
  if (GetParam().writeAgainFails) writes.Arm("alarmin.adt", 1);
  Core().WalkMessageStore();
  ASSERT_TRUE(disk.Failed());

  {
    WrittenBytes written("alarmin.adt");
    for (int second = 0; second < 4; ++second) Core().WalkMessageStore();
    EXPECT_LE(written.Total(), 4 * kAlarmStoreRecordSize) << "what the lost step wrote, not the store";
    EXPECT_GE(written.Total(), kAlarmStoreRecordSize) << "the record is written again";
  }
  EXPECT_EQ(writes.Failed(), GetParam().writeAgainFails);
  EXPECT_EQ(Core().Journal().Count(), 0u);
  EXPECT_EQ(disk.ForcedWithLostBytes(), std::vector<std::string>{}) << "forced again before it was written again";
  disk.LoseWhatFailed();
  const auto keys = StoredAlarmKeys(world.Data("alarmin.adt"));
  EXPECT_EQ(keys.size(), kStored + 1) << "the new alarm's record outlasts the power cut";
  EXPECT_EQ(ExchangedAlarms(Exchange()).size(), 1u);
  EXPECT_EQ(RequestsOfKind(world.Data("allusers/remoterequest.001"), 'T').size(), 1u);
  EXPECT_EQ(CountOf(ErrorLog(), "it cannot be forced to disk"), 1) << ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(Failures, LostForceTest, ::testing::ValuesIn(kLostForceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A neighbour swaps a FIFO in and out of the exchange file's place as fast as it can while alarms
// come and the seconds pass: no second waits on it.
TEST_F(ForcedThroughTheirWriteTest, ARacingSwapperNeverHoldsASecondUp) {
  Capture(0);
  const std::string aside = world.Data("gisxport/alarm.occ.aside");
  const std::string fifo = world.Data("gisxport/alarm.occ.fifo");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      ::mkfifo(fifo.c_str(), 0644);
      ::rename(Exchange().c_str(), aside.c_str());
      ::rename(fifo.c_str(), Exchange().c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ::rename(Exchange().c_str(), fifo.c_str());
      ::unlink(fifo.c_str());
      ::rename(aside.c_str(), Exchange().c_str());
    }
  });
  int seconds = 0;
  const bool ended = EndsWithinAMinute(
      [&] {
        for (int minute = 1; minute <= 20; ++minute) {
          Capture(minute);
          Core().WalkMessageStore();
          ++seconds;
        }
      },
      {Exchange()});
  stop = true;
  swapper.join();
  EXPECT_TRUE(ended) << "a second waited on the FIFO after " << seconds << " seconds";
  EXPECT_EQ(seconds, 20);
}

}  // namespace
}  // namespace korv
