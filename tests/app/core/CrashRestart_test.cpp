// The program killed at a chosen point of the alarm road, then started again on the same folders,
// where the logger calls again with the same report (the alarms the crash cut off reach the
// program again, those stored are duplicates now): after the restart every alarm is in the store
// once, each of its steps (SMS requests, forwarded files, the download request, the exchange
// record) is done exactly once, never swallowed by the duplicate check, every message of
// msgstore.sms is taken, and the copy in the second data folder is the store byte for byte. The kill comes in a child process, at a named point of the road (the test's crash hook),
// as a crash would come: SIGKILL, nothing flushed or closed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "app/support/RoadWorld.h"
#include "app/support/CrashAtPoint.h"
#include "store/support/ByteFiles.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

// What the restart must find, without the alarm's state in the exchange file (an acknowledged
// alarm's record is marked done, the same record).
std::multiset<std::string> ExchangedKeys(const std::string& path) {
  std::multiset<std::string> keys;
  for (const std::string& k : ExchangedAlarms(path)) keys.insert(k.substr(k.find(':') + 1));
  return keys;
}

struct KillCase {
  const char* name;
  const char* point;  // name:pass of the crash hook
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

// The call program takes every waiting request (it marks the record deleted): the SMS texts
// and numbers it sent, and the sites it downloads.
std::multiset<std::string> TakeRequests(const std::string& path) {
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  std::multiset<std::string> taken;
  for (std::size_t at = 0; at + 6 <= bytes.size(); at += 6 + ReadU32(ConstBytes(bytes), at + 2)) {
    if (bytes[at] != 0 || ReadU32(ConstBytes(bytes), at + 2) != 364) continue;
    bytes[at] = 1;
    taken.insert(std::string(bytes.begin() + at + 6, bytes.begin() + at + 6 + 205));  // kind, site, number, text
  }
  WriteBytes(path, bytes);
  return taken;
}

std::multiset<std::string> WaitingRequests(const std::string& path) {
  std::multiset<std::string> waiting;
  for (char kind : {'T', 'A'}) {
    for (const auto& r : RequestsOfKind(path, kind)) waiting.insert(std::string(r.begin(), r.begin() + 205));
  }
  return waiting;
}

const KillCase kKillCases[] = {
    {"AfterTheNoteBeforeTheStoreWrite", "alarm-noted:1"},
    {"BetweenTheStoreAndItsCopy", "store-written:2"},
    {"AfterTheStoreBeforeAnyStep", "alarm-stored:1"},
    {"BeforeTheFirstSms", "before-sms-0:1"},
    {"AfterAnSmsBeforeItsMark", "done-sms-0:2"},
    {"BeforeTheSecondSms", "before-sms-1:1"},
    {"BeforeAForwardedFile", "before-file-0:2"},
    {"BeforeTheCodeFile", "before-file-1:1"},
    {"AfterMakingAForwardedFileBeforeWritingIt", "forward-file-made:1"},
    {"AfterWritingAForwardedFileBeforeItTakesItsName", "forward-file-written:2"},
    {"AfterAForwardedFileTookItsNameBeforeItsTemporaryWent", "forward-file-linked:3"},
    {"AfterAForwardedFileBeforeItsMark", "done-file-0:1"},
    {"AfterTheCodeFileBeforeItsMark", "done-file-1:2"},
    {"BeforeTheDownloadRequest", "before-download:1"},
    {"AfterTheDownloadRequestBeforeItsMark", "done-download:3"},
    {"BeforeTheExchangeRecord", "before-exchange:1"},
    {"AfterTheExchangeRecordBeforeItsMark", "done-exchange:2"},
    {"AMessagesAlarmBeforeItsStoreWrite", "alarm-noted:3"},
    {"DuringTheMessageWalk", "message-entered:1"},
    {"BetweenAnAcknowledgementAndItsCopy", "store-changed:1"},
};

class CrashRestartTest : public ::testing::TestWithParam<KillCase> {
 protected:
  void SetUp() override {
    settings = WriteRoadWorld(world);
  }

  // As the program starts: the core, then the list loaded from the store by the view (a period
  // long enough to list every alarm, acknowledged ones too).
  std::unique_ptr<CAlarmCore> Start(IAlarmWindow& window) {
    auto core = std::make_unique<CAlarmCore>(settings, world.texts, window);
    LoadListAsAtStart(*core);
    return core;
  }

  std::string Capture() const { return world.CaptureFile(CrLf({RoadCodedLineOf(0), RoadCodedLineOf(1)})); }

  // Two alarms of a capture, one of a stored message, a few seconds, an acknowledgement.
  void RunTheRoad() {
    FakeAlarmWindow window;
    auto core = Start(window);
    core->ParseAlarmLines(0, Capture());
    for (int second = 0; second < 2; ++second) core->WalkMessageStore();
    core->AcknowledgeAlarm(*core->GetAlarmList().First());
    core->WalkMessageStore();
  }

  AlarmWorld world;
  AlarmCoreSettings settings;
};

TEST_P(CrashRestartTest, AfterTheRestartEveryStepIsDoneOnceAndTheCopyIsTheStore) {
  ASSERT_TRUE(KilledAt(GetParam().point, [this] { RunTheRoad(); }));
  const std::string requests = world.Data("allusers/remoterequest.001");
  // The call program runs on meanwhile: what it took is no longer waiting in the file.
  std::multiset<std::string> calls = TakeRequests(requests);
  {
    FakeAlarmWindow window;
    auto core = Start(window);
    core->WalkMessageStore();
    core->ParseAlarmLines(0, Capture());  // the logger's call again
    for (int second = 0; second < 2; ++second) core->WalkMessageStore();
    EXPECT_EQ(core->Journal().Count(), 0u) << "nothing waits, no step is left";
  }

  const auto stored = StoredAlarmKeys(world.Data("alarmin.adt"));
  EXPECT_EQ(stored.size(), 3u);
  EXPECT_TRUE(EachOnce(stored));
  const auto exchanged = ExchangedKeys(world.Data("gisxport/alarm.occ"));
  EXPECT_EQ(exchanged.size(), 3u);
  EXPECT_TRUE(EachOnce(exchanged));
  calls.merge(WaitingRequests(requests));
  std::size_t sms = 0;
  std::size_t downloads = 0;
  for (const std::string& call : calls) (call[0] == 'T' ? sms : downloads) += 1;
  EXPECT_EQ(sms, 6u) << "two SMS an alarm, sent once each";
  EXPECT_EQ(downloads, 3u) << "a download a site";
  EXPECT_TRUE(EachOnce(calls)) << "no job for the call program twice";
  EXPECT_EQ(FilesIn(world.Data("ASCII")), 3u);
  EXPECT_EQ(FilesIn(world.Data("CODE")), 3u);
  for (const char* folder : {"ASCII", "CODE"}) {
    for (const auto& e : fs::directory_iterator(world.Data(folder))) {
      EXPECT_GT(fs::file_size(e.path()), 0u) << e.path() << ": no empty forwarded file";
    }
  }
  std::vector<std::vector<std::uint8_t>> messages;
  ASSERT_TRUE(QueueBodies(world.Data("msgstore.sms"), messages));
  EXPECT_TRUE(messages.empty()) << "the message is taken";
  EXPECT_EQ(ReadBytes(world.dir / "MIRROR/alarmin.adt"), ReadBytes(world.Data("alarmin.adt")));
}

INSTANTIATE_TEST_SUITE_P(Points, CrashRestartTest, ::testing::ValuesIn(kKillCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// A site whose two rules write the same long text file: the folder holds it twice, once a rule.
// Killed after a copy is written and before its mark, the restart finds that copy and writes
// only the one still missing.
const KillCase kSameFileCases[] = {
    {"AfterTheFirstCopyBeforeItsMark", "done-file-0:1"},
    {"BeforeTheSecondCopy", "before-file-1:1"},
    {"BeforeTheSecondCopyTakesItsName", "forward-file-written:2"},
    {"AfterTheSecondCopyBeforeItsMark", "done-file-1:1"},
};

class SameFileTwiceTest : public ::testing::TestWithParam<KillCase> {
 protected:
  void SetUp() override {
    world.AddSite(kRoadSites[0], "Site AB", "07700900120", {{false, 0, false, 0, true}, {false, 0, false, 0, true}});
    world.WriteSites();
    settings = world.Settings();
  }

  void EnterTheAlarm() {
    FakeAlarmWindow window;
    CAlarmCore core(settings, world.texts, window);
    core.ParseAlarmLines(0, world.CaptureFile(CrLf({RoadCodedLineOf(0)})));
  }

  AlarmWorld world;
  AlarmCoreSettings settings;
};

TEST_P(SameFileTwiceTest, AfterTheRestartTheFolderHoldsTheFileOnceARule) {
  ASSERT_TRUE(KilledAt(GetParam().point, [this] { EnterTheAlarm(); }));
  FakeAlarmWindow window;
  CAlarmCore core(settings, world.texts, window);
  core.WalkMessageStore();
  EXPECT_EQ(core.Journal().Count(), 0u) << "no step is left";
  EXPECT_EQ(FilesIn(world.Data("ASCII")), 2u);
}

INSTANTIATE_TEST_SUITE_P(Points, SameFileTwiceTest, ::testing::ValuesIn(kSameFileCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
