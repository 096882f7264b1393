// The working folder's listing (where the instances' journals are found) fails part-way, as on a
// share that drops: the alarm core's start and a change of its settings go on and take alarms,
// and no exception leaves them.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmWorld.h"
#include "store/support/ByteFiles.h"
#include "store/support/FailingFolderReads.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr int kNoFailure = 3;  // the listing never failed: the test proved nothing
constexpr int kNotStored = 4;

std::string CodedLine() { return "ALARM " + PayloadText(PayloadBytes("AB12345", 1, 4, {7, 10, 1, 2, 24}, 0)); }

class FailingFolderReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.WriteForwardingSite();
    settings = world.Settings();
    settings.pendingFolder = world.dir / "work";
    FillFolder(settings.pendingFolder);
  }
  // The listing did fail on the way, and the alarm reaches the store of the data folder.
  int Outcome(CAlarmCore& core, const std::string& dataFolder) {
    if (!FolderReadsFail()) return kNoFailure;
    core.ParseAlarmLines(0, world.CaptureFile(CrLf({CodedLine()})));
    return ReadBytes(dataFolder + "/alarmin.adt").size() == 37 ? 0 : kNotStored;
  }

  AlarmWorld world;
  AlarmCoreSettings settings;
  FakeAlarmWindow window;
};

TEST_F(FailingFolderReadsTest, TheStartGoesOn) {
  EXPECT_EQ(InChild([&] {
              FailFolderReadsPartWayThrough(settings.pendingFolder);
              CAlarmCore core(settings, world.texts, window);
              return Outcome(core, world.data);
            }),
            0);
}

TEST_F(FailingFolderReadsTest, ASettingsChangeToAnotherDataFolderGoesOn) {
  AlarmCoreSettings moved = settings;
  moved.list.dataFolder = world.dir / "DATA2";
  fs::create_directories(moved.list.dataFolder + "/allusers");
  EXPECT_EQ(InChild([&] {
              CAlarmCore core(settings, world.texts, window);
              FailFolderReadsPartWayThrough(settings.pendingFolder);
              core.TakeSettings(moved);
              core.SetAlarmList(core.NewAlarmList());  // the program's reload after a change
              return Outcome(core, moved.list.dataFolder);
            }),
            0);
}

}  // namespace
}  // namespace korv
