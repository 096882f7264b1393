// A change of the data folder cut short. Three alarms wait in the journal for the store of the data
// folder DATA, which another program holds; the program starts, its data folder changes to OTHER
// (the waiting alarms move to OTHER's journal) and the second after enters them there. The program
// is killed, or the power goes in every state a power cut may leave (store/support/PowerCut.h),
// before each call of that in turn; then the program starts on DATA and then on OTHER, or on
// OTHER and then on DATA, each time until nothing is left to do. Each alarm is stored once, in one
// of the two folders, with each of its steps once in that folder (its SMS requests and download,
// its forwarded files, its exchange record), and no journal holds a note.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "app/support/HeldFile.h"
#include "app/support/RoadWorld.h"
#include "store/support/ByteFiles.h"
#include "store/support/PowerCut.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;
constexpr std::size_t kAlarms = 3;

enum class Order { kDataFirst, kOtherFirst };

struct ChangeCut {
  const char* name;
  CutKind kind;
  Order order;
};

void PrintTo(const ChangeCut& c, std::ostream* os) { *os << c.name; }

class FolderChangeCutTest : public ::testing::TestWithParam<ChangeCut> {
 protected:
  void SetUp() override {
    DefaultFileEnvironment().errorLogPath = aside / "FileErrors.txt";
    onData = WriteRoadWorld(world);
    onData.list.secondDataFolderOn = false;
    fs::remove(world.Data("msgstore.sms"));
    fs::copy(world.data, other, fs::copy_options::recursive);
    onOther = onData;
    onOther.list.dataFolder = onOther.sites.dataFolder = onOther.forward.dataFolder = other;
    onOther.forward.folders = {other + "\\ASCII", other + "\\CODE", other + "\\SLA"};
    {
      HeldFile store(world.Data("alarmin.adt"), HeldFile::Hold::kExclusive);
      ASSERT_TRUE(store.Ok());
      FakeAlarmWindow window;
      CAlarmCore core(onData, world.texts, window);
      std::vector<std::string> lines;
      for (std::size_t i = 0; i < kAlarms; ++i) lines.push_back(RoadCodedLineOf(static_cast<int>(i)));
      ASSERT_EQ(core.ParseAlarmLines(0, world.CaptureFile(CrLf(lines))), static_cast<int>(kAlarms));
      ASSERT_EQ(core.Journal().Count(JournalState::kWaiting), kAlarms);
    }
    fs::copy(world.dir.Path(), pristine / "world", fs::copy_options::recursive);
  }

  // The world with the alarms waiting, DATA's store held by another program.
  void Reset() {
    held.reset();
    for (const auto& entry : fs::directory_iterator(world.dir.Path())) fs::remove_all(entry.path());
    fs::copy(pristine / "world", world.dir.Path(), fs::copy_options::recursive);
    held = std::make_unique<HeldFile>(world.Data("alarmin.adt"), HeldFile::Hold::kExclusive);
  }

  // The start on DATA, the change to OTHER, and the second after it; then the other program lets
  // DATA's store go.
  void Work() {
    {
      FakeAlarmWindow window;
      CAlarmCore core(onData, world.texts, window);
      LoadListAsAtStart(core);
      core.TakeSettings(onOther);
      LoadListAsAtStart(core);
      core.WalkMessageStore();
    }
    held.reset();
  }

  // A start on the folder's settings, until nothing is left to do.
  void StartOn(const AlarmCoreSettings& settings) {
    FakeAlarmWindow window;
    CAlarmCore core(settings, world.texts, window);
    LoadListAsAtStart(core);
    SecondsUntilNothingIsLeft(core);
  }

  // The stored alarms of a folder, with each of their steps there once.
  std::multiset<std::string> StoredWithTheirSteps(const std::string& data) {
    SCOPED_TRACE(data);
    const std::multiset<std::string> stored = StoredAlarmKeys(data + "/alarmin.adt");
    EXPECT_TRUE(EachOnce(stored));
    const std::size_t n = stored.size();
    const auto exchanged = ExchangedAlarms(data + "/gisxport/alarm.occ");
    EXPECT_EQ(exchanged.size(), n);
    EXPECT_TRUE(EachOnce(exchanged));
    const std::multiset<std::string> calls = CallJobs(data + "/allusers/remoterequest.001");
    EXPECT_EQ(calls.size(), 3 * n) << "two SMS and a download an alarm";
    EXPECT_TRUE(EachOnce(calls));
    for (const char* folder : {"/ASCII", "/CODE"}) EXPECT_EQ(FilesIn(data + folder), n) << folder;
    return stored;
  }

  void RestartAndExpect(const CutMoment& at, const PowerCutLoss& loss) {
    SCOPED_TRACE(::testing::PrintToString(at));
    ASSERT_NE(at.end, ChildEnd::kOther) << "the road did not run to its end";
    ASSERT_TRUE(loss.Undone()) << loss;
    if (!looked.insert(loss.disk).second) return;  // a disk looked at before
    held.reset();
    if (GetParam().order == Order::kDataFirst) {
      StartOn(onData);
      StartOn(onOther);
    } else {
      StartOn(onOther);
      StartOn(onData);
    }
    std::multiset<std::string> stored = StoredWithTheirSteps(world.data);
    stored.merge(StoredWithTheirSteps(other));
    EXPECT_EQ(stored.size(), kAlarms) << "each alarm stored";
    EXPECT_TRUE(EachOnce(stored)) << "in one folder only";
    for (const auto& e : fs::directory_iterator(world.dir.Path())) {
      if (e.path().extension() == ".jnl") EXPECT_EQ(fs::file_size(e.path()), kJournalHeaderSize) << e.path() << " holds notes";
    }
  }

  AlarmWorld world;
  std::string other = world.dir / "OTHER";
  ScratchFolder aside;  // on the same file system, outside the folders the work changes
  fs::path pristine = fs::path(aside.Path());
  AlarmCoreSettings onData;
  AlarmCoreSettings onOther;
  std::unique_ptr<HeldFile> held;
  std::set<std::size_t> looked;
};

TEST_P(FolderChangeCutTest, EachWaitingAlarmIsEnteredOnceInOneFolder) {
  PowerCut cut(aside / "side", {world.dir.Path()});
  const std::uint64_t calls =
      CutAtEachCall(
          cut, [this] { Reset(); }, [this] { Work(); },
          [this](const CutMoment& at, const PowerCutLoss& loss) { RestartAndExpect(at, loss); },
          GetParam().kind == CutKind::kKill ? std::set<PowerCutModel>{PowerCutModel::kAllLost} : kEveryPowerCutModel,
          GetParam().kind);
  EXPECT_GT(calls, 20u) << "the change makes its changes through the file environment";
}

const ChangeCut kChangeCuts[] = {
    {"KilledThenDataFirst", CutKind::kKill, Order::kDataFirst},
    {"KilledThenOtherFirst", CutKind::kKill, Order::kOtherFirst},
    {"PowerCutThenDataFirst", CutKind::kPower, Order::kDataFirst},
    {"PowerCutThenOtherFirst", CutKind::kPower, Order::kOtherFirst},
};

INSTANTIATE_TEST_SUITE_P(Cuts, FolderChangeCutTest, ::testing::ValuesIn(kChangeCuts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
