// Forced writes on the alarm road. A force that fails is a failed write: the disk answers EIO once
// and loses what that force was to keep, though later forces answer that all is well
// (FailingForces.h), at the notes of a capture or of a walk of the message store, at the marks of
// a second, at a file a step changed (the store, the request file, the exchange file) and at an
// acknowledgement's note or record. So is a write of the journal that fails (EIO, a full disk): a
// note's, the cut of the emptied journal, the marks of steps that wait, the clearing of a finished
// note, and the mail thread's mark of an e-mail as the owner forces. The road goes on to its end
// and the power goes, or it is killed at a point of it; then it starts again where the logger
// calls again. Every alarm is in the store once with each of its steps once (nothing was marked
// that the disk lost, nothing was entered twice), no store record was written while its note was
// not on disk, no file was forced again before what it lost was written again, and the outage is
// logged once. And what the road forces: the notes of one capture or of one walk share one forced
// write, and the second after forces each file changed once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "app/support/CrashAtPoint.h"
#include "app/support/FailingForces.h"
#include "app/support/HeldFile.h"
#include "app/support/MinuteAlarms.h"
#include "app/support/RoadWorld.h"
#include "platform/support/SmtpTestServer.h"
#include "store/support/ByteFiles.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---- a force that fails once ----------------------------------------------------------------------

// When the failing force is armed: as the capture comes, at the road's first second (which
// forces the capture's steps and marks, then notes the stored message's alarm), as the
// acknowledgement comes, or at the second after it.
enum class Moment { kCapture, kFirstSecond, kAcknowledgement, kSecondAfterIt };

using Call = FailingForces::Call;

struct FailCase {
  const char* name;
  Moment moment;
  const char* file;  // a part of the path of the file whose force (or write) fails
  int nth;           // which of its forces (or writes) from that moment
  const char* logged;
  Call call = Call::kForce;
  int error = EIO;
  bool requestsHeld = false;  // a sibling holds the request file until the acknowledgement is made
  bool mailRaces = false;     // the sites e-mail too; the mail thread's mark fails as the owner forces
};

constexpr const char* kJournalOutage = "the journal cannot be written to disk";
constexpr const char* kEffectOutage = "it cannot be forced to disk";

const FailCase kFailCases[] = {
    {"TheNotesOfACapture", Moment::kCapture, ".jnl", 1, kJournalOutage},
    {"TheMarksOfASecond", Moment::kFirstSecond, ".jnl", 1, kJournalOutage},
    {"TheNoteOfAStoredMessage", Moment::kFirstSecond, ".jnl", 2, kJournalOutage},
    {"TheStoreRecords", Moment::kFirstSecond, "alarmin.adt", 1, kEffectOutage},
    {"TheCallRequests", Moment::kFirstSecond, "remoterequest.001", 1, kEffectOutage},
    {"TheExchangeRecords", Moment::kFirstSecond, "alarm.occ", 1, kEffectOutage},
    {"TheNoteOfAnAcknowledgement", Moment::kAcknowledgement, ".jnl", 1, kJournalOutage},
    {"TheAcknowledgedRecord", Moment::kSecondAfterIt, "alarmin.adt", 1, kEffectOutage},
    {"WritingTheNotesOfACapture", Moment::kCapture, ".jnl", 1, kJournalOutage, Call::kWrite, EIO},
    {"WritingTheNotesOfACaptureOnAFullDisk", Moment::kCapture, ".jnl", 1, kJournalOutage, Call::kWrite, ENOSPC},
    {"WritingTheNoteOfAStoredMessage", Moment::kFirstSecond, ".jnl", 1, kJournalOutage, Call::kWrite, EIO},
    {"CuttingTheEmptiedJournal", Moment::kFirstSecond, ".jnl", 1, kJournalOutage, Call::kCut, EIO},
    {"WritingTheNoteOfAnAcknowledgement", Moment::kAcknowledgement, ".jnl", 1, kJournalOutage, Call::kWrite, ENOSPC},
    {"WritingTheMarksOfStepsThatWait", Moment::kFirstSecond, ".jnl", 1, kJournalOutage, Call::kWrite, EIO, true},
    {"ClearingTheNoteOfAFinishedAcknowledgement", Moment::kSecondAfterIt, ".jnl", 1, kJournalOutage, Call::kWrite,
     EIO, true},
    {"TheMailThreadsMarkAsTheOwnerForces", Moment::kFirstSecond, ".jnl", 1, kJournalOutage, Call::kWrite, EIO, false,
     true},
};

// Where the road is killed (a crash point and its pass), after the failure or not at all.
const char* const kKillPoints[] = {"", "store-written:1", "alarm-stored:1", "message-entered:1", "done-exchange:1",
                                   "store-changed:1"};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

using FailedForceCase = std::tuple<FailCase, const char*>;

std::string NameOf(const ::testing::TestParamInfo<FailedForceCase>& info) {
  std::string point = std::get<1>(info.param);
  if (point.empty()) point = "NoKill";
  std::erase_if(point, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return std::string(std::get<0>(info.param).name) + "_" + point;
}

class FailedForceTest : public ::testing::TestWithParam<FailedForceCase> {
 protected:
  void SetUp() override {
    const FailCase& failure = std::get<0>(GetParam());
    settings = WriteRoadWorld(world, failure.mailRaces);
    if (failure.mailRaces) {
      server.emplace();
      ASSERT_NE(server->port(), 0) << "python3 -m aiosmtpd is needed";
      settings.forward.mail.port = server->port();
    }
    capture = world.CaptureFile(CrLf({RoadCodedLineOf(0), RoadCodedLineOf(1)}));
  }

  std::unique_ptr<CAlarmCore> Start(IAlarmWindow& window) {
    auto core = std::make_unique<CAlarmCore>(settings, world.texts, window);
    LoadListAsAtStart(*core);
    return core;
  }

  bool Settled(const CAlarmCore& core) {
    std::vector<std::vector<std::uint8_t>> messages;
    return core.Journal().Count() == 0 && fs::file_size(core.Journal().FilePath()) == kJournalHeaderSize &&
           QueueBodies(world.Data("msgstore.sms"), messages) && messages.empty();
  }

  // Seconds until nothing is left to do, a minute at most.
  void Settle(CAlarmCore& core) {
    const auto end = Clock::now() + std::chrono::minutes(1);
    do {
      core.WalkMessageStore();
    } while (!Settled(core) && Clock::now() < end);
  }

  // Two alarms of a capture, one of a stored message, an acknowledgement, with the force (or
  // write) armed at its moment; then the seconds until nothing is left.
  void RunTheRoad(const FailCase& failure, FailingForces& disk) {
    std::optional<HeldFile> requests;
    if (failure.requestsHeld) requests.emplace(world.Data("allusers/remoterequest.001"), HeldFile::Hold::kExclusive);
    FakeAlarmWindow window;
    auto core = Start(window);
    const auto armAt = [&](Moment moment) {
      if (failure.moment != moment) return;
      if (failure.mailRaces) {
        ArmAtTheMailThreadsMark(disk);
      } else {
        disk.Arm(failure.file, failure.nth, failure.call, failure.error);
      }
    };
    armAt(Moment::kCapture);
    core->ParseAlarmLines(0, capture);
    armAt(Moment::kFirstSecond);
    core->WalkMessageStore();
    core->WalkMessageStore();
    armAt(Moment::kAcknowledgement);
    core->AcknowledgeAlarm(*core->GetAlarmList().First());
    requests.reset();
    armAt(Moment::kSecondAfterIt);
    Settle(*core);
  }

  // At the owner's next force of the journal, the mail thread's next write of it is to fail: the
  // force waits (a minute at most) until the server took an e-mail, whose mark the mail thread
  // then writes while, or just after, the owner forces.
  void ArmAtTheMailThreadsMark(FailingForces& disk) {
    disk.WatchForces([this, &disk, armed = std::make_shared<bool>(false)](const std::string& path) {
      if (*armed || path.find(".jnl") == std::string::npos) return;
      *armed = true;
      disk.Arm(".jnl", 1, Call::kWrite, EIO, FailingForces::Thread::kOther);
      const auto end = Clock::now() + std::chrono::minutes(1);
      while (server->Messages().empty() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  }

  // Each alarm's e-mail went, at least once; no e-mail went twice but the one in flight at a kill.
  void ExpectEachEmail(bool killed) {
    if (!server) return;
    std::map<std::string, int> mailsOfAlarm;
    for (const ReceivedMail& mail : server->Messages()) ++mailsOfAlarm[mail.raw.substr(mail.raw.find("\r\n\r\n"))];
    EXPECT_EQ(mailsOfAlarm.size(), 3u) << "every alarm's e-mail went";
    EXPECT_LE(server->Messages().size(), killed ? 4u : 3u);
  }

  // The restart: the logger calls again, and the seconds go on until nothing is left.
  void Restart() {
    FakeAlarmWindow window;
    auto core = Start(window);
    core->WalkMessageStore();
    core->ParseAlarmLines(0, capture);
    Settle(*core);
  }

  // An acknowledgement the store holds reaches the map program too (it was made when the road
  // was not killed before it).
  void ExpectEveryStepOnce(bool acknowledgementMade) {
    const auto stored = StoredAlarmKeys(world.Data("alarmin.adt"));
    EXPECT_EQ(stored.size(), 3u);
    EXPECT_TRUE(EachOnce(stored)) << "no alarm entered twice";
    std::multiset<std::string> exchanged;
    int exchangedDone = 0;
    for (const std::string& k : ExchangedAlarms(world.Data("gisxport/alarm.occ"))) {
      exchanged.insert(k.substr(2));
      exchangedDone += k[0] == '2' ? 1 : 0;
    }
    EXPECT_EQ(exchanged.size(), 3u);
    EXPECT_TRUE(EachOnce(exchanged));
    const std::multiset<std::string> calls = CallJobs(world.Data("allusers/remoterequest.001"));
    EXPECT_EQ(calls.size(), 9u) << "two SMS and a download an alarm";
    EXPECT_TRUE(EachOnce(calls)) << "no job for the call program twice";
    for (const char* folder : {"ASCII", "CODE"}) {
      EXPECT_EQ(FilesIn(world.Data(folder)), 3u) << folder;
      for (const auto& e : fs::directory_iterator(world.Data(folder))) {
        EXPECT_GT(fs::file_size(e.path()), 0u) << e.path() << ": no empty forwarded file";
      }
    }
    const auto bytes = ReadBytes(world.Data("alarmin.adt"));
    int acknowledged = 0;
    for (std::size_t at = 0; at + 37 <= bytes.size(); at += 37) acknowledged += bytes[at + 34];
    if (acknowledgementMade) {
      EXPECT_EQ(acknowledged, 1) << "the acknowledgement reached the store";
    }
    EXPECT_EQ(exchangedDone, acknowledged);
    EXPECT_EQ(ReadBytes(world.dir / "MIRROR/alarmin.adt"), bytes);
  }

  std::string ErrorLog() const {
    const auto b = ReadBytes(world.dir / "FileErrors.txt");
    return std::string(b.begin(), b.end());
  }

  std::optional<SmtpTestServer> server;  // for the e-mails
  AlarmWorld world;
  AlarmCoreSettings settings;
  std::string capture;
};

TEST_P(FailedForceTest, NothingIsMarkedThatTheDiskLostAndNothingIsEnteredTwice) {
  const auto& [failure, point] = GetParam();
  if (*point == '\0') {
    FailingForces disk;
    RunTheRoad(failure, disk);
    disk.LoseWhatFailed();
    ASSERT_TRUE(disk.Failed()) << "the road forces " << failure.file;
    EXPECT_EQ(disk.ForcedWithLostBytes(), std::vector<std::string>{}) << "forced again before it was written again";
    for (const auto& [lost, written] : disk.WrittenWhileLost()) {
      EXPECT_FALSE(lost.ends_with(".jnl") && written.ends_with("alarmin.adt")) << written << " while the notes were lost";
    }
    EXPECT_EQ(CountOf(ErrorLog(), failure.logged), 1) << ErrorLog();
  } else {
    const pid_t child = fork();
    if (child == 0) {
      ::setenv(kCrashAtVariable, point, 1);
      CrashAtPointFromEnvironment();
      FailingForces disk;
      RunTheRoad(failure, disk);
      _exit(disk.Failed() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status;
  }
  Restart();
  ExpectEveryStepOnce(*point == '\0');
  ExpectEachEmail(*point != '\0');
}

INSTANTIATE_TEST_SUITE_P(Forces, FailedForceTest,
                         ::testing::Combine(::testing::ValuesIn(kFailCases), ::testing::ValuesIn(kKillPoints)), NameOf);

// ---- what the road forces -------------------------------------------------------------------------

constexpr int kAlarms = 100;

// A site whose rule sends an SMS: the steps of its alarms change the request file, the store and
// the exchange file, which the first alarm made.
class ForcedWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.AddSite("AB12345", "Reservoir inlet", "07700900123", {{true, 0, false, 0, false}});
    world.WriteSites();
    world.WriteContacts({{"07700111222", "Duty", ""}});
    core = std::make_unique<CAlarmCore>(world.Settings(), world.texts, window);
    WriteBytes(world.Data("msgstore.sms"), QueueFile({{0, MinuteMessageOf(kAlarms)}}));
    core->WalkMessageStore();
    core->WalkMessageStore();
  }

  // The forces of one timer second.
  int ForcesOfASecond() {
    const int before = disk.Forces();
    core->WalkMessageStore();
    return disk.Forces() - before;
  }

  void ExpectAllStoredAndDone() {
    EXPECT_EQ(StoredAlarmKeys(world.Data("alarmin.adt")).size(), static_cast<std::size_t>(kAlarms + 1));
    EXPECT_EQ(RequestsOfKind(world.Data("allusers/remoterequest.001"), 'T').size(), static_cast<std::size_t>(kAlarms + 1));
    EXPECT_EQ(core->Journal().Count(), 0u);
  }

  AlarmWorld world;
  FakeAlarmWindow window;
  std::unique_ptr<CAlarmCore> core;
  FailingForces disk;
};

TEST_F(ForcedWritesTest, AWalkOfAHundredStoredMessagesForcesItsNotesOnce) {
  std::vector<std::pair<int, std::vector<std::uint8_t>>> messages;
  for (int i = 0; i < kAlarms; ++i) messages.push_back({0, MinuteMessageOf(i)});
  WriteBytes(world.Data("msgstore.sms"), QueueFile(messages));
  core->MessageStore().Force();
  EXPECT_EQ(ForcesOfASecond(), 1) << "the notes of the walk, once";
  EXPECT_EQ(ForcesOfASecond(), 4) << "the store, the exchange file, the request file, then the marks";
  ExpectAllStoredAndDone();
}

TEST_F(ForcedWritesTest, ACaptureOfAHundredAlarmsForcesItsNotesOnce) {
  std::vector<std::string> lines;
  for (int i = 0; i < kAlarms; ++i) lines.push_back(MinuteLineOf(i));
  const int before = disk.Forces();
  EXPECT_EQ(core->ParseAlarmLines(0, world.CaptureFile(CrLf(lines))), kAlarms);
  EXPECT_EQ(disk.Forces() - before, 1) << "the notes of the capture, once";
  EXPECT_EQ(ForcesOfASecond(), 4) << "the store, the exchange file, the request file, then the marks";
  ExpectAllStoredAndDone();
}

}  // namespace
}  // namespace korv
