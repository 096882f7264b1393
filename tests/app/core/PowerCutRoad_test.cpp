// The alarm road with the power going at every moment of it: before each call that changes a file
// or folder (store/support/PowerCut.h), the program's child process dies and the disk loses every
// change that was not forced. And one alarm's road with every kind of step, the program killed
// before each of its calls in turn (the disk keeps all): after the restart every step is there
// once, but for the e-mail in flight at the kill, which may go twice; no forwarded file is empty
// and the journal holds no note. Both roads are also killed, started again, and then the power
// goes: what the restart found of the killed run and counted on must have been forced by then.
// After the restart, where the logger calls again with the same report, every alarm is in the
// store once and has each of its steps once (SMS requests, the download request, forwarded
// files, the exchange record), a message whose removal from msgstore.sms survived has its alarm
// stored, an acknowledgement that reached the store reaches the map program too, the copy is the
// store, and the journal holds no note.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "app/support/RoadWorld.h"
#include "platform/support/SmtpTestServer.h"
#include "store/support/ByteFiles.h"
#include "store/support/PowerCut.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The names in a folder, for a message.
std::string Names(const std::string& folder) {
  std::string names;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error)) names += e.path().filename().string() + " ";
  return names;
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
    settings = WriteRoadWorld(world);
    capture = world.CaptureFile(CrLf({RoadCodedLineOf(0), RoadCodedLineOf(1)}));
    fs::copy(world.dir.Path(), pristine / "world", fs::copy_options::recursive);
  }

  // The world as the test began, for the next child.
  void Reset() {
    for (const auto& entry : fs::directory_iterator(world.dir.Path())) fs::remove_all(entry.path());
    fs::copy(pristine / "world", world.dir.Path(), fs::copy_options::recursive);
  }

  std::unique_ptr<CAlarmCore> Start(IAlarmWindow& window) {
    auto core = std::make_unique<CAlarmCore>(settings, world.texts, window);
    LoadListAsAtStart(*core);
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
    EXPECT_EQ(FilesIn(world.Data("ASCII")), 3u) << Names(world.Data("ASCII"));
    EXPECT_EQ(FilesIn(world.Data("CODE")), 3u) << Names(world.Data("CODE"));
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

// Killed before each call of the road in turn, started again, and the power goes once the restart
// has done what was left: what the restart found of the killed run and counted as done (a stored
// alarm, a taken message, a request, a record, an acknowledgement) is on disk, though the killed
// run had not forced it.
TEST_F(PowerCutRoadTest, APowerCutAfterTheRestartOfAKilledRoadLosesNothingTheRestartCountedOn) {
  PowerCut cut(aside / "side", {world.dir.Path()});
  const std::uint64_t runs = KillRestartThenCut(
      cut, [this] { Reset(); }, [this] { RunTheRoad(); }, [this] { Restart(); },
      [&](std::uint64_t killedBefore, ChildEnd killed, ChildEnd restarted, const PowerCutLoss& loss) {
        ASSERT_NE(killed, ChildEnd::kOther);
        ASSERT_EQ(restarted, ChildEnd::kFinished);
        ASSERT_TRUE(loss.Undone()) << loss;
        Restart();
        ExpectEveryStepOnce(killedBefore);
      });
  EXPECT_GT(runs, 50u);
}

// ---- killed before each call of one alarm's road ---------------------------------------------------

class KillEveryCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server.port(), 0) << "python3 -m aiosmtpd is needed";
    // Rule 0: an SMS, an e-mail and the long text file; rule 1: the code file.
    world.AddSite(kRoadSites[0], "Site AB", "07700900120", {{true, 0, true, 0, true}, {false, 0, false, 1, true}});
    world.WriteSites();
    world.WriteContacts({{"07700111222", "Duty", "duty@example.test"}});
    settings = world.Settings();
    settings.downloadOption = 1;
    settings.forward.mail.port = server.port();
    capture = world.CaptureFile(CrLf({RoadCodedLineOf(0)}));
    fs::copy(world.dir.Path(), pristine / "world", fs::copy_options::recursive);
  }
  void Reset() {
    for (const auto& entry : fs::directory_iterator(world.dir.Path())) fs::remove_all(entry.path());
    fs::copy(pristine / "world", world.dir.Path(), fs::copy_options::recursive);
  }
  // The alarm, its steps, the e-mail sent and marked.
  void Road() {
    FakeAlarmWindow window;
    CAlarmCore core(settings, world.texts, window);
    core.ParseAlarmLines(0, capture);
    core.MailOutbox().WaitIdle(std::chrono::minutes(1));
    for (int second = 0; second < 2; ++second) core.WalkMessageStore();
  }
  void Restart() {
    FakeAlarmWindow window;
    CAlarmCore core(settings, world.texts, window);
    LoadListAsAtStart(core);
    core.WalkMessageStore();
    core.ParseAlarmLines(0, capture);  // the logger's call again
    const auto end = Clock::now() + std::chrono::minutes(1);
    do {
      core.MailOutbox().WaitIdle(std::chrono::minutes(1));
      core.WalkMessageStore();
    } while ((core.Journal().Count() != 0 || fs::file_size(core.Journal().FilePath()) != kJournalHeaderSize) &&
             Clock::now() < end);
  }

  void ExpectEachStepOnceAndNoEmptyFile() {
    EXPECT_EQ(StoredAlarmKeys(world.Data("alarmin.adt")).size(), 1u);
    EXPECT_EQ(ExchangedAlarms(world.Data("gisxport/alarm.occ")).size(), 1u);
    EXPECT_EQ(RequestsOfKind(world.Data("allusers/remoterequest.001"), 'T').size(), 1u);
    EXPECT_EQ(RequestsOfKind(world.Data("allusers/remoterequest.001"), 'A').size(), 1u);
    for (const char* folder : {"ASCII", "CODE"}) {
      EXPECT_EQ(FilesIn(world.Data(folder)), 1u) << folder;
      std::error_code error;
      for (const auto& e : fs::directory_iterator(world.Data(folder), error)) {
        EXPECT_GT(fs::file_size(e.path()), 0u) << e.path() << ": no empty forwarded file";
      }
    }
  }

  SmtpTestServer server;
  AlarmWorld world;
  ScratchFolder aside;
  fs::path pristine = fs::path(aside.Path());
  AlarmCoreSettings settings;
  std::string capture;
};

TEST_F(KillEveryCallTest, AfterTheRestartEveryStepIsThereOnceAndNoFileIsEmpty) {
  PowerCut cut(aside / "side", {world.dir.Path()});
  std::size_t mailsBefore = 0;
  const std::uint64_t runs = CutAtEachCall(
      cut, [this] { Reset(); }, [this] { Road(); },
      [&](std::uint64_t cutBefore, ChildEnd end, const PowerCutLoss&) {
        SCOPED_TRACE("killed before call " + std::to_string(cutBefore));
        ASSERT_NE(end, ChildEnd::kOther);
        Restart();
        const std::size_t mails = server.Messages().size() - mailsBefore;
        mailsBefore += mails;
        EXPECT_GE(mails, 1u);
        EXPECT_LE(mails, 2u) << "at most the e-mail in flight goes again";
        ExpectEachStepOnceAndNoEmptyFile();
      },
      10000, CutKind::kKill);
  EXPECT_GT(runs, 20u);
}

// Killed before each call in turn, started again, and the power goes once the restart has done
// what was left: what the restart found of the killed run (a forwarded file, a request, a record)
// and marked done is on disk, though the killed run had not forced it. After the next start every
// step is there once; the e-mails are at most one more for each end (the one in flight).
TEST_F(KillEveryCallTest, APowerCutAfterTheRestartLosesNoStepTheRestartFoundAndMarked) {
  PowerCut cut(aside / "side", {world.dir.Path()});
  std::size_t mailsBefore = 0;
  const std::uint64_t runs = KillRestartThenCut(
      cut, [this] { Reset(); }, [this] { Road(); }, [this] { Restart(); },
      [&](std::uint64_t killedBefore, ChildEnd killed, ChildEnd restarted, const PowerCutLoss& loss) {
        SCOPED_TRACE("killed before call " + std::to_string(killedBefore));
        ASSERT_NE(killed, ChildEnd::kOther);
        ASSERT_EQ(restarted, ChildEnd::kFinished);
        ASSERT_TRUE(loss.Undone()) << loss;
        Restart();
        const std::size_t mails = server.Messages().size() - mailsBefore;
        mailsBefore += mails;
        EXPECT_GE(mails, 1u);
        EXPECT_LE(mails, 3u);
        ExpectEachStepOnceAndNoEmptyFile();
      });
  EXPECT_GT(runs, 20u);
}

// ---- killed at random moments of a heavy intake -------------------------------------------------

// Sixty stored messages with every kind of step, the program killed at random moments of their
// intake and started again each time: every alarm is stored once with each step once, and the
// e-mails sent twice are at most one a kill (the one in flight).
TEST_F(KillEveryCallTest, KillsDuringAHeavyIntakeRepeatAtMostTheEmailInFlight) {
  constexpr int kAlarms = 60;
  constexpr int kKills = 8;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> messages;
  for (int i = 0; i < kAlarms; ++i) {
    const PayloadTime t{i % 60, 11 + i / 60, 1, 2, 24};
    char hhmm[8];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d ", t.hour, t.minute);
    messages.push_back({0, MessageRecord("+440000000000", hhmm + PayloadText(PayloadBytes(kRoadSites[0], 1, 4, t, 0)))});
  }
  WriteBytes(world.Data("msgstore.sms"), QueueFile(messages));
  const auto intake = [this] {
    FakeAlarmWindow window;
    CAlarmCore core(settings, world.texts, window);
    LoadListAsAtStart(core);
    const auto taken = [&] {
      std::vector<std::vector<std::uint8_t>> waiting;
      return QueueBodies(world.Data("msgstore.sms"), waiting) && waiting.empty();
    };
    const auto end = Clock::now() + std::chrono::minutes(2);
    do {
      core.WalkMessageStore();
      core.MailOutbox().WaitIdle(std::chrono::milliseconds(20));
    } while (!(taken() && core.Journal().Count() == 0) && Clock::now() < end);
  };
  std::mt19937 random(4711);
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t child = fork();
    if (child == 0) {
      intake();
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(30, 400)(random)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  intake();  // the last start runs to the end

  const auto stored = StoredAlarmKeys(world.Data("alarmin.adt"));
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(kAlarms));
  EXPECT_TRUE(EachOnce(stored));
  EXPECT_EQ(ExchangedAlarms(world.Data("gisxport/alarm.occ")).size(), static_cast<std::size_t>(kAlarms));
  EXPECT_EQ(RequestsOfKind(world.Data("allusers/remoterequest.001"), 'T').size(), static_cast<std::size_t>(kAlarms));
  EXPECT_EQ(FilesIn(world.Data("ASCII")), static_cast<std::size_t>(kAlarms));
  std::map<std::string, int> mailsOfAlarm;
  for (const ReceivedMail& mail : server.Messages()) {
    ++mailsOfAlarm[mail.raw.substr(mail.raw.find("\r\n\r\n"))];  // the body names the alarm's time
  }
  int again = 0;
  for (const auto& [subject, n] : mailsOfAlarm) again += n - 1;
  EXPECT_EQ(mailsOfAlarm.size(), static_cast<std::size_t>(kAlarms)) << "every alarm's e-mail went";
  EXPECT_LE(again, kKills) << "at most the e-mail in flight goes again at each kill";
}

}  // namespace
}  // namespace korv
