// Acknowledging while a sibling holds the alarm store or the exchange file: the row and the count
// show it at once and the GUI thread never waits for the holder (the file layer is never asked
// for its half-second pauses); the store write and the exchange record follow once the hold ends,
// also after a restart, and a remote acknowledgement is marked done in alarm.occ only once the
// store holds it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "app/support/RequestedWaits.h"
#include "app/support/HeldFile.h"
#include "store/support/ByteFiles.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

PayloadTime TimeOf(int i) { return {i % 60, 9 + i / 60, 3, 2, 24}; }

std::string CodedLineOf(int i) { return "ALARM " + PayloadText(PayloadBytes("AB12345", 1, 4, TimeOf(i), 0)); }

struct HoldCase {
  const char* name;
  const char* file;  // relative to the data folder
  HeldFile::Hold hold;
};

const HoldCase kHolds[] = {
    {"StoreRead", "alarmin.adt", HeldFile::Hold::kShared},
    {"StoreWritten", "alarmin.adt", HeldFile::Hold::kExclusive},
    {"ExchangeRead", "gisxport/alarm.occ", HeldFile::Hold::kShared},
    {"ExchangeWritten", "gisxport/alarm.occ", HeldFile::Hold::kExclusive},
};

class AcknowledgementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.WriteForwardingSite();
    settings = world.Settings();
  }
  CAlarmCore& Core() {
    if (!core) core = std::make_unique<CAlarmCore>(settings, world.texts, window);
    return *core;
  }
  void Restart() {
    core.reset();
    window = FakeAlarmWindow();
  }
  // n alarms entered, their steps done, and the list loaded as a view loads it.
  void EnterAndLoad(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(CodedLineOf(i));
    ASSERT_EQ(Core().ParseAlarmLines(0, world.CaptureFile(CrLf(lines))), n);
    WalkUntil([&] { return Core().Journal().Count() == 0; });
    Load();
  }
  void Load() {
    LoadListAsAtStart(Core(), 86400 * 3650);
    Core().UpdateAlarmCount();
  }
  std::vector<AlarmListNode*> Nodes() {
    std::vector<AlarmListNode*> nodes;
    for (AlarmListNode* n = Core().GetAlarmList().First(); n; n = Core().GetAlarmList().Next()) nodes.push_back(n);
    return nodes;
  }
  // Timer seconds until the state is there, at most a minute of them.
  template <typename Done>
  static bool WalkUntil(CAlarmCore& core, Done done) {
    const auto end = Clock::now() + std::chrono::minutes(1);
    while (!done() && Clock::now() < end) core.WalkMessageStore();
    return done();
  }
  template <typename Done>
  bool WalkUntil(Done done) {
    return WalkUntil(Core(), done);
  }
  int AcknowledgedInStore() {
    const auto bytes = ReadBytes(world.Data("alarmin.adt"));
    int n = 0;
    for (std::size_t at = 0; at + 37 <= bytes.size(); at += 37) n += bytes[at + 1 + 33] != 0 ? 1 : 0;
    return n;
  }
  int ExchangedInState(int state) {
    int n = 0;
    for (const std::string& k : ExchangedAlarms(world.Data("gisxport/alarm.occ"))) n += k[0] == '0' + state ? 1 : 0;
    return n;
  }
  bool Settled(int acknowledged) {
    return AcknowledgedInStore() == acknowledged && ExchangedInState(2) == acknowledged && Core().Journal().Count() == 0;
  }

  AlarmWorld world;
  AlarmCoreSettings settings;
  FakeAlarmWindow window;
  std::unique_ptr<CAlarmCore> core;
  RequestedWaits waits;
};

class AcknowledgeWhileHeld : public AcknowledgementTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(AcknowledgeWhileHeld, OneAndAllShowAtOnceAndReachTheFilesOnceTheHoldEnds) {
  EnterAndLoad(6);
  ASSERT_EQ(Core().UnacknowledgedCount(), 6);
  HeldFile held(world.Data(GetParam().file), GetParam().hold);
  ASSERT_TRUE(held.Ok());
  waits.Reset();
  window.updated.clear();

  std::vector<AlarmListNode*> nodes = Nodes();
  Core().AcknowledgeAlarm(*nodes[0]);
  Core().AcknowledgeAlarms({nodes.begin() + 1, nodes.end()});
  EXPECT_LT(waits.Total(), std::chrono::milliseconds(50)) << "the GUI thread never waits for the holder";
  EXPECT_EQ(window.updated.size(), 6u) << "every row shows it at once";
  EXPECT_EQ(Core().UnacknowledgedCount(), 0);
  EXPECT_EQ(ExchangedInState(2), 0) << "the map learns of it only once the store holds it";
  EXPECT_EQ(Core().Journal().Count(JournalState::kAcknowledging), 6u);

  Core().WalkMessageStore();
  EXPECT_LT(waits.Total(), std::chrono::milliseconds(50)) << "nor does a timer second";
  held.Release();
  EXPECT_TRUE(WalkUntil([&] { return Settled(6); }))
      << AcknowledgedInStore() << " in the store, " << ExchangedInState(2) << " done in alarm.occ";
}

TEST_P(AcknowledgeWhileHeld, AnAcknowledgementWaitingAtTheEndIsFinishedAfterTheRestart) {
  EnterAndLoad(3);
  {
    HeldFile held(world.Data(GetParam().file), GetParam().hold);
    ASSERT_TRUE(held.Ok());
    Core().AcknowledgeAlarm(*Nodes()[1]);
    Restart();
    EXPECT_EQ(Core().Journal().Count(JournalState::kAcknowledging), 1u) << "the note outlives the program";
    Core().WalkMessageStore();
  }
  Load();
  EXPECT_EQ(Core().UnacknowledgedCount(), 2) << "a list loaded before the store holds it shows it all the same";
  EXPECT_TRUE(WalkUntil([&] { return Settled(1); }));
  Load();
  EXPECT_EQ(Core().UnacknowledgedCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Holds, AcknowledgeWhileHeld, ::testing::ValuesIn(kHolds),
                         [](const auto& info) { return std::string(info.param.name); });

// A remote instance hands acknowledgements back in alarm.occ (state 1). The normal instance shows
// them at once, writes its store, and only then marks the record done: a store held at that moment
// delays the acknowledgement, never loses it.
TEST_F(AcknowledgementTest, ARemoteAcknowledgementIsMarkedDoneOnlyOnceTheStoreHoldsIt) {
  EnterAndLoad(3);
  {
    AlarmCoreSettings remoteSettings = world.Settings(kModeRemote);
    remoteSettings.pendingFolder = world.dir / "remote";
    fs::create_directories(remoteSettings.pendingFolder);
    FakeAlarmWindow remoteWindow;
    CAlarmCore remote(remoteSettings, world.texts, remoteWindow);
    LoadListAsAtStart(remote, 86400 * 3650);
    AlarmListNode* node = remote.GetAlarmList().NodeAt(2);
    ASSERT_NE(node, nullptr);
    HeldFile held(world.Data("alarmin.adt"), HeldFile::Hold::kExclusive);
    remote.AcknowledgeAlarm(*node);
    for (int i = 0; i < 3 && ExchangedInState(1) == 0; ++i) remote.WalkMessageStore();
    EXPECT_EQ(ExchangedInState(1), 0) << "the remote instance's own store write comes first";
    held.Release();
    ASSERT_TRUE(WalkUntil(remote, [&] { return ExchangedInState(1) == 1; }));
  }
  // The remote's store write is in; the normal instance's own write waits for a sibling.
  HeldFile held(world.Data("alarmin.adt"), HeldFile::Hold::kExclusive);
  waits.Reset();
  window.updated.clear();
  EXPECT_EQ(Core().ApplyRemoteAcknowledgements(), 1);
  EXPECT_LT(waits.Total(), std::chrono::milliseconds(50));
  EXPECT_EQ(window.updated.size(), 1u);
  EXPECT_EQ(Core().UnacknowledgedCount(), 2);
  Core().WalkMessageStore();
  EXPECT_EQ(ExchangedInState(1), 1) << "not marked done while its store write waits";
  held.Release();
  EXPECT_TRUE(WalkUntil([&] { return ExchangedInState(1) == 0 && ExchangedInState(2) == 1 && Core().Journal().Count() == 0; }));
  EXPECT_EQ(Core().ApplyRemoteAcknowledgements(), 0) << "taken once";
}

TEST_F(AcknowledgementTest, ARemoteAcknowledgementOfAnAlarmNotListedIsMarkedDoneAllTheSame) {
  EnterAndLoad(1);
  COccurrenceFile remote(world.data);
  AlarmRecord other = MakeAlarmRecord({"ZZ99999", {0, 1, 2, 3, 2, 24}, 4, 0, 1, 1});
  ASSERT_TRUE(WriteOccurrence(remote, kModeRemote, {}, other, kOccurrenceRemoteAcked));
  EXPECT_EQ(Core().ApplyRemoteAcknowledgements(), 0);
  EXPECT_TRUE(WalkUntil([&] { return ExchangedInState(1) == 0 && Core().Journal().Count() == 0; }));
  EXPECT_EQ(ExchangedInState(2), 1);
}

}  // namespace
}  // namespace korv
