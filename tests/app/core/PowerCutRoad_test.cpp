// The alarm road with the power going at every moment of it: before each call that changes a file
// or folder (store/support/PowerCut.h), the program's child process dies and the disk loses every
// change that was not forced. After the restart, where the logger calls again with the same
// report, every alarm is in the store once and has each of its steps once (SMS requests, the
// download request, forwarded files, the exchange record), a message whose removal from
// msgstore.sms survived has its alarm stored, an acknowledgement that reached the store reaches
// the map program too, the copy is the store, and the journal holds no note.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "store/support/ByteFiles.h"
#include "store/support/PowerCut.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kSites[] = {"AB12345", "CD12345", "EF12345"};  // two by a capture, one by a message

PayloadTime TimeOf(int i) { return {5 + i, 10, 1, 2, 24}; }

std::string CodedLineOf(int i) { return "ALARM " + PayloadText(PayloadBytes(kSites[i], 1, 4, TimeOf(i), 0)); }

std::vector<std::uint8_t> MessageOf(int i) {
  return MessageRecord("+440000000000", "10:0" + std::to_string(5 + i) + " " +
                                            PayloadText(PayloadBytes(kSites[i], 1, 4, TimeOf(i), 0)));
}

// The alarms of the exchange file with their states.
std::map<std::string, int> ExchangeStates(const std::string& path) {
  std::map<std::string, int> states;
  for (const std::string& k : ExchangedAlarms(path)) states[k.substr(k.find(':') + 1)] = k[0] - '0';
  return states;
}

class PowerCutRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rule 0: an SMS to contact 0 and a long text file; rule 1: an SMS to contact 1 and a code file.
    const std::vector<ForwardRuleSpec> rules = {{true, 0, false, 0, true}, {true, 1, false, 1, true}};
    for (int i = 0; i < 3; ++i) world.AddSite(kSites[i], std::string("Site ") + kSites[i], "0770090012" + std::to_string(i), rules);
    world.WriteSites();
    world.WriteContacts({{"07700111222", "Duty", ""}, {"07700333444", "Night", ""}});
    settings = world.Settings();
    settings.downloadOption = 1;
    settings.list.secondDataFolderOn = true;
    WriteBytes(world.Data("msgstore.sms"), QueueFile({{0, MessageOf(2)}}));
    capture = world.CaptureFile(CrLf({CodedLineOf(0), CodedLineOf(1)}));
    fs::copy(world.dir.Path(), pristine / "world", fs::copy_options::recursive);
  }

  // The world as the test began, for the next child.
  void Reset() {
    for (const auto& entry : fs::directory_iterator(world.dir.Path())) fs::remove_all(entry.path());
    fs::copy(pristine / "world", world.dir.Path(), fs::copy_options::recursive);
  }

  std::unique_ptr<CAlarmCore> Start(IAlarmWindow& window) {
    auto core = std::make_unique<CAlarmCore>(settings, world.texts, window);
    auto list = core->NewAlarmList();
    list->Load(true, true, kWorldNow, kWorldNow);
    core->SetAlarmList(std::move(list));
    return core;
  }

  // Two alarms of a capture, one of a stored message, a few seconds, an acknowledgement.
  void RunTheRoad() {
    FakeAlarmWindow window;
    auto core = Start(window);
    core->ParseAlarmLines(0, capture);
    for (int second = 0; second < 2; ++second) core->WalkMessageStore();
    core->AcknowledgeAlarm(*core->GetAlarmList().First());
    for (int second = 0; second < 2; ++second) core->WalkMessageStore();
  }

  // The restart: the logger calls again, and the seconds go on until nothing is left to do.
  void Restart() {
    FakeAlarmWindow window;
    auto core = Start(window);
    core->WalkMessageStore();
    core->ParseAlarmLines(0, capture);
    const auto end = Clock::now() + std::chrono::minutes(1);
    do {
      core->WalkMessageStore();
    } while ((core->Journal().Count() != 0 || fs::file_size(core->Journal().FilePath()) != kJournalHeaderSize) &&
             Clock::now() < end);
  }

  void ExpectEveryStepOnce(std::uint64_t cutBefore) {
    SCOPED_TRACE("the power went before call " + std::to_string(cutBefore));
    const auto stored = StoredAlarmKeys(world.Data("alarmin.adt"));
    EXPECT_EQ(stored.size(), 3u);
    EXPECT_TRUE(EachOnce(stored));
    const auto exchanged = ExchangedAlarms(world.Data("gisxport/alarm.occ"));
    EXPECT_EQ(exchanged.size(), 3u);
    std::multiset<std::string> calls;
    for (char kind : {'T', 'A'}) {
      for (const auto& r : RequestsOfKind(world.Data("allusers/remoterequest.001"), kind)) calls.emplace(r.begin(), r.begin() + 205);
    }
    EXPECT_EQ(calls.size(), 9u) << "two SMS and a download an alarm";
    EXPECT_TRUE(EachOnce(calls)) << "no job for the call program twice";
    EXPECT_EQ(FilesIn(world.Data("ASCII")), 3u);
    EXPECT_EQ(FilesIn(world.Data("CODE")), 3u);
    std::vector<std::vector<std::uint8_t>> messages;
    ASSERT_TRUE(QueueBodies(world.Data("msgstore.sms"), messages));
    EXPECT_TRUE(messages.empty()) << "the message is taken, and its alarm is stored";
    EXPECT_EQ(ReadBytes(world.dir / "MIRROR/alarmin.adt"), ReadBytes(world.Data("alarmin.adt")));
    // An acknowledgement the store kept reaches the map program; one the power took is not half there.
    const auto bytes = ReadBytes(world.Data("alarmin.adt"));
    int acknowledged = 0;
    for (std::size_t at = 0; at + 37 <= bytes.size(); at += 37) acknowledged += bytes[at + 34];
    int done = 0;
    for (const auto& [alarm, state] : ExchangeStates(world.Data("gisxport/alarm.occ"))) done += state == 2 ? 1 : 0;
    EXPECT_EQ(done, acknowledged);
  }

  AlarmWorld world;
  ScratchFolder aside;  // on the same file system, outside the folders the child changes
  fs::path pristine = fs::path(aside.Path());
  AlarmCoreSettings settings;
  std::string capture;
};

TEST_F(PowerCutRoadTest, AfterAPowerCutAtAnyMomentEveryStepIsDoneOnce) {
  PowerCut cut(aside / "side", {world.dir.Path()});
  int cuts = 0;
  const std::uint64_t runs = CutAtEachCall(
      cut, [this] { Reset(); }, [this] { RunTheRoad(); },
      [&](std::uint64_t cutBefore, ChildEnd end, const PowerCutLoss& loss) {
        ASSERT_TRUE(loss.Undone()) << loss;
        ASSERT_NE(end, ChildEnd::kOther) << "before call " << cutBefore;
        cuts += end == ChildEnd::kCut ? 1 : 0;
        Restart();
        ExpectEveryStepOnce(cutBefore);
      });
  EXPECT_GT(runs, 50u) << "the road makes its changes through the file environment";
  EXPECT_EQ(static_cast<std::uint64_t>(cuts) + 1, runs);
}

}  // namespace
}  // namespace korv
