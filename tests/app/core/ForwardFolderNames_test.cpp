// One alarm's forwarded file never holds back another's in the same folder: a name the folder
// refuses (a network share answers "no such file" at the link, as the system's client maps its
// refusal) ends that step at once, told once with the alarm and the name; a file whose every name
// is taken waits alone, told once, while the folder takes the other alarms' files in the same
// second.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "app/support/RefusingShare.h"
#include "store/support/ByteFiles.h"
#include "store/support/CountOf.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr const char* kRefusedLine = "the folder refuses this name at every try";
constexpr const char* kFolderWaitLine = "steps that follow stored alarms wait";
constexpr const char* kNamesTakenLine = "may take is taken; it waits";

// The forwarded file's name of an alarm of AB12345, channel 1, on 01/02/24 at the given second of
// the day (the name of its first try; each later try a second on).
std::string FileNameAt(int secondOfDay) {
  char name[64];
  std::snprintf(name, sizeof name, "AB12345-1-240201-%02d%02d%02d.txt", secondOfDay / 3600, secondOfDay / 60 % 60,
                secondOfDay % 60);
  return name;
}

std::string LineAt(const std::string& site, int hour, int minute) {
  return "ALARM " + PayloadText(PayloadBytes(site, 1, 4, {minute, hour, 1, 2, 24}, 0));
}

class ForwardFolderNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.WriteForwardingSite();  // an SMS and a long text file an alarm
    fs::create_directories(world.Data("ASCII"));
  }
  CAlarmCore& Core() {
    if (!core) core = std::make_unique<CAlarmCore>(world.Settings(), world.texts, window);
    return *core;
  }
  void Capture(const std::vector<std::string>& lines) {
    ASSERT_EQ(Core().ParseAlarmLines(0, world.CaptureFile(CrLf(lines))), static_cast<int>(lines.size()));
  }
  std::string ErrorLog() const {
    const auto b = ReadBytes(world.dir / "FileErrors.txt");
    return std::string(b.begin(), b.end());
  }
  bool Forwarded(const std::string& name) const { return fs::is_regular_file(world.Data("ASCII/" + name)); }

  AlarmWorld world;
  FakeAlarmWindow window;
  std::unique_ptr<CAlarmCore> core;
};

// The share refuses the first alarm's name: that step ends at once, told once with the alarm and
// the name, and the second alarm's file is written in the same second (the capture's own steps).
TEST_F(ForwardFolderNamesTest, ANameRefusedWithNoSuchFileEndsItsStepAndTheNextAlarmsFileGoesAtOnce) {
  const std::string refused = FileNameAt(10 * 3600);
  RefusingShare share([&](const std::string& name) { return name == refused; }, ENOENT);
  Capture({LineAt("AB12345", 10, 0), LineAt("AB12345", 10, 1)});
  EXPECT_TRUE(Forwarded(FileNameAt(10 * 3600 + 60))) << "the second alarm's file, in the same second";
  EXPECT_EQ(FilesIn(world.Data("ASCII")), 1u);
  EXPECT_EQ(share.Refusals(), 1) << "the refused name is not tried again, nor the next one taken for it";
  for (int second = 0; second < 3; ++second) Core().WalkMessageStore();
  EXPECT_EQ(Core().Journal().Count(), 0u) << "no step is left";
  EXPECT_EQ(share.Refusals(), 1);
  const std::string log = ErrorLog();
  EXPECT_EQ(CountOf(log, kRefusedLine), 1) << log;
  EXPECT_EQ(CountOf(log, world.Data("ASCII/") + refused + ": " + kRefusedLine), 1) << log;
  EXPECT_EQ(CountOf(log, "the alarm of AB12345 at 01/02/24 10:00:00"), 1) << log;
  EXPECT_EQ(CountOf(log, kFolderWaitLine), 0) << "the folder itself never failed: " << log;
}

// Anybody may plant files under the names an alarm's file will take in turn: the folder is well
// all the same, so another alarm's file goes in the same second, and the first waits alone (told
// once) until its folder's reader takes one of those files.
TEST_F(ForwardFolderNamesTest, AnAlarmWhoseNamesAreAllTakenWaitsAloneAndTheOthersGo) {
  for (int second = 0; second < 1000; ++second) {
    std::ofstream(world.Data("ASCII/" + FileNameAt(10 * 3600 + second)), std::ios::binary) << "planted";
  }
  Capture({LineAt("AB12345", 10, 0), LineAt("AB12345", 12, 0)});
  EXPECT_TRUE(Forwarded(FileNameAt(12 * 3600))) << "the other alarm's file, in the same second";
  for (int second = 0; second < 3; ++second) Core().WalkMessageStore();
  EXPECT_EQ(Core().Journal().Count(JournalState::kStored), 1u) << "the first alarm's file waits";
  EXPECT_EQ(FilesIn(world.Data("ASCII")), 1001u);
  EXPECT_EQ(CountOf(ErrorLog(), kNamesTakenLine), 1) << ErrorLog();
  EXPECT_EQ(CountOf(ErrorLog(), kFolderWaitLine), 0) << ErrorLog();

  Capture({LineAt("AB12345", 13, 0)});
  EXPECT_TRUE(Forwarded(FileNameAt(13 * 3600))) << "later alarms go too";
  fs::remove(world.Data("ASCII/" + FileNameAt(10 * 3600 + 7)));  // the reader took one
  Core().WalkMessageStore();
  EXPECT_EQ(ReadBytes(world.Data("ASCII/" + FileNameAt(10 * 3600 + 7))).size() > 0, true);
  EXPECT_EQ(Core().Journal().Count(), 0u);
  EXPECT_EQ(CountOf(ErrorLog(), kNamesTakenLine), 1) << ErrorLog();
}

}  // namespace
}  // namespace korv
