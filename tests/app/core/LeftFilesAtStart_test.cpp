// What the start clears away before the road runs: the forwarded files' temporaries and the part
// copies of the second data folder's copy that a kill left. Whatever anybody put under such a name
// (a FIFO, a folder, a link) is passed by at once and left as it is, so the start never waits on
// it; the files of a running writer (a second receiver on the same folders) stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/support/AlarmWorld.h"
#include "app/support/CrashAtPoint.h"
#include "app/support/HeldFile.h"
#include "store/support/ByteFiles.h"
#include "store/support/PlantedEntries.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr StampBytes kStamp{0, 0, 10, 14, 11, 23};

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error)) names.insert(e.path().filename().string());
  return names;
}

class LeftFilesAtStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.WriteForwardingSite();  // an SMS and a long text file an alarm
    settings = world.Settings();
    settings.list.secondDataFolderOn = true;
    fs::create_directories(world.Data("ASCII"));
    fs::create_directories(Mirror());
  }
  void Start() { core = std::make_unique<CAlarmCore>(settings, world.texts, window); }
  std::string Mirror() const { return world.dir / "MIRROR"; }
  void EnterAlarm(int minute) {
    const std::string line = "ALARM " + PayloadText(PayloadBytes("AB12345", 1, 4, {minute, 10, 1, 2, 24}, 0));
    ASSERT_EQ(core->ParseAlarmLines(0, world.CaptureFile(CrLf({line}))), 1);
  }
  // A store of a few alarms, and no copy of it yet: the start copies it whole.
  void WriteStore() {
    WriteBytes(world.Data("alarmin.adt"), StoreFile({StoreRecord(Alarm("AB12345", kStamp, 1, 0)),
                                                     StoreRecord(Alarm("AB12345", kStamp, 2, 1))}));
  }
  std::vector<std::string> PartCopies() const {
    std::vector<std::string> parts;
    for (const std::string& name : Names(Mirror())) {
      if (name.ends_with(".new")) parts.push_back(name);
    }
    return parts;
  }

  AlarmWorld world;
  AlarmCoreSettings settings;
  FakeAlarmWindow window;
  std::unique_ptr<CAlarmCore> core;
};

// ---- a forward folder's temporaries --------------------------------------------------------------

class PlantedTemporaryAtStartTest : public LeftFilesAtStartTest,
                                    public ::testing::WithParamInterface<PlantedEntryCase> {};

TEST_P(PlantedTemporaryAtStartTest, TheStartPassesItByAndForwardsAsEver) {
  const std::string planted = world.Data("ASCII/.korv-999999-2.tmp");
  GetParam().plant(planted, world.dir / "aside");
  WriteBytes(world.Data("ASCII/.korv-999999-1.tmp"), {'x'});  // a kill left it
  ASSERT_TRUE(EndsWithinAMinute([this] { Start(); }, {planted, world.dir / "aside"}))
      << "the start waited on the " << GetParam().name;
  EXPECT_FALSE(fs::exists(world.Data("ASCII/.korv-999999-1.tmp")));
  EXPECT_EQ(fs::symlink_status(planted).type(), GetParam().type) << "left as it is";
  if (fs::is_regular_file(world.dir / "aside")) {
    EXPECT_EQ(ReadBytes(world.dir / "aside"), std::vector<std::uint8_t>({'k', 'e', 'p', 't'}));
  }

  const std::set<std::string> before = Names(world.Data("ASCII"));
  EnterAlarm(0);
  std::set<std::string> added = Names(world.Data("ASCII"));
  for (const std::string& name : before) added.erase(name);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(added.begin()->starts_with("AB12345-")) << *added.begin();
  EXPECT_EQ(core->Journal().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Entries, PlantedTemporaryAtStartTest, ::testing::ValuesIn(kPlantedEntries),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the part copies of the second data folder ----------------------------------------------------

// Killed while it copies the store whole, a start leaves its part copy; the next start removes it
// (and one left before it) and copies the store whole again.
TEST_F(LeftFilesAtStartTest, APartCopyAKillLeftGoesAtTheNextStart) {
  WriteStore();
  ASSERT_TRUE(KilledAt("store-copy-written:1", [this] { Start(); }));
  ASSERT_EQ(PartCopies().size(), 1u) << "the kill left its part copy";
  ASSERT_TRUE(KilledAt("store-copy-written:1", [this] { Start(); }));
  EXPECT_EQ(PartCopies().size(), 1u) << "the killed start had removed the part copy left before it";

  Start();
  EXPECT_TRUE(PartCopies().empty());
  EXPECT_EQ(ReadBytes(Mirror() + "/alarmin.adt"), ReadBytes(world.Data("alarmin.adt")));
  EnterAlarm(0);
  EXPECT_TRUE(PartCopies().empty());
  EXPECT_EQ(ReadBytes(Mirror() + "/alarmin.adt"), ReadBytes(world.Data("alarmin.adt")));
}

// Another receiver on the same folders may be copying the store whole as this one starts: its part
// copy is held and stays. Only names of part copies of the copy are looked at.
TEST_F(LeftFilesAtStartTest, ARunningWritersPartCopyAndOtherFilesStay) {
  WriteStore();
  WriteBytes(Mirror() + "/alarmin.adt.999999-1.new", {'l', 'e', 'f', 't'});
  WriteBytes(Mirror() + "/ALARMIN.ADT.999999-2.new", {'l', 'e', 'f', 't'});  // another instance's spelling
  for (const char* other : {"alarmin.adt.notes.new", "alarmin.adt.999999-3.old", "other.adt.999999-4.new"}) {
    WriteBytes(Mirror() + "/" + other, {'x'});
  }
  const HeldFile running(Mirror() + "/alarmin.adt.999998-7.new", HeldFile::Hold::kExclusive);
  ASSERT_TRUE(running.Ok());
  Start();
  EXPECT_EQ(Names(Mirror()), (std::set<std::string>{"alarmin.adt", "alarmin.adt.999998-7.new", "alarmin.adt.notes.new",
                                                    "alarmin.adt.999999-3.old", "other.adt.999999-4.new"}));
  EXPECT_EQ(ReadBytes(Mirror() + "/alarmin.adt"), ReadBytes(world.Data("alarmin.adt")));
}

}  // namespace
}  // namespace korv
