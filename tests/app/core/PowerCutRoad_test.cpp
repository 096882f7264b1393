// The alarm roads with the power going at every moment of them, in every state a power cut may
// leave (store/support/PowerCut.h): before each call that changes a file or folder, the disk
// loses every change that was not forced, or keeps every name and loses the data not forced (a
// new name on disk, its data gone), or keeps the writes of one file and loses every other's. The
// roads: two alarms of a capture, one of a stored message and an acknowledgement, with the store
// copied to the second data folder; one alarm whose rules send two e-mails, beside an earlier
// alarm; alarms that wait for a held store while the data folder changes. Each is also killed
// before each call, started again, and then the power goes: what the restart found of the killed
// run and counted on must have been forced by then. After the restart (the logger calls again
// when the cut came before its capture was taken), every alarm is in the store once and has each
// of its steps once (SMS requests, the download request, forwarded files, each whole, the
// exchange record), no e-mail goes again but the one in flight at the cut and those whose marks
// the journal had not forced yet, a message whose removal from msgstore.sms survived has its
// alarm stored, an acknowledgement that reached the store reaches the map program too, the copy
// is the store, and no journal holds a note.
// And one alarm's road with every kind of step, the program killed before each of its calls in
// turn (the disk keeps all), and killed at random moments of a heavy intake.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <random>
#include <thread>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "app/support/HeldFile.h"
#include "app/support/RoadWorld.h"
#include "platform/support/SmtpTestServer.h"
#include "store/files/LinkedNewFile.h"
#include "store/files/WholeFile.h"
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

// ---- the roads, cut before each call, in every state -------------------------------------------

enum class Road {
  kCaptureMessageAcknowledgement,  // two alarms of a capture, one of a stored message, an acknowledgement
  kTwoEmails,                      // one alarm whose rules send two e-mails
  kFolderChange,                   // alarms wait for a held store, then the data folder changes
};

enum class Walk {
  kPowerBeforeEachCall,     // the power goes before each call in turn, and after the end
  kKilledRestartedThenPower,  // killed before each call, started again to the end, then the power goes
};

struct RoadCase {
  const char* name;
  Road road;
  Walk walk;
};

void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

// What a road leaves once it is done: its stored alarms, the call program's jobs, the files of
// each forward folder, the e-mails.
struct RoadOutcome {
  std::size_t alarms;
  std::size_t calls;
  std::size_t filesEach;
  std::size_t mails;
};

class PowerCutRoadTest : public ::testing::TestWithParam<RoadCase> {
 protected:
  void SetUp() override {
    // The error logs lie beside the folders the program changes: they tell nothing of what a
    // restart does, and a state is known by the folders alone.
    DefaultFileEnvironment().errorLogPath = aside / "FileErrors.txt";
    switch (GetParam().road) {
      case Road::kCaptureMessageAcknowledgement: settings = WriteRoadWorld(world); break;
      case Road::kTwoEmails: MakeTwoEmailsWorld(); break;
      case Road::kFolderChange: MakeFolderChangeWorld(); break;
    }
    settings.forward.mailErrorPath = moved.forward.mailErrorPath = aside / "emailerror.xml";
    const int alarms = GetParam().road == Road::kTwoEmails ? 1 : 2;
    std::vector<std::string> lines;
    for (int i = 0; i < alarms; ++i) lines.push_back(RoadCodedLineOf(i));
    capture = world.CaptureFile(CrLf(lines));
    fs::copy(world.dir.Path(), pristine / "world", fs::copy_options::recursive);
  }

  // One site whose rules send an SMS, an e-mail and the long text file to the duty contact, and
  // an e-mail and the code file to the night contact. An earlier alarm of a site the database does
  // not know is stored and exchanged already: the data folder's own entries are not forced again
  // with the road's files, and the forward folders are made for the road.
  void MakeTwoEmailsWorld() {
    server.emplace();
    ASSERT_NE(server->port(), 0) << "python3 -m aiosmtpd is needed";
    world.AddSite(kRoadSites[0], "Site AB", "07700900120", {{true, 0, true, 0, true}, {false, 1, true, 1, true}});
    world.WriteSites();
    world.WriteContacts({{"07700111222", "Duty", "duty@example.test"}, {"07700333444", "Night", "night@example.test"}});
    settings = world.Settings();
    settings.downloadOption = 1;
    settings.forward.mail.port = server->port();
    FakeAlarmWindow window;
    CAlarmCore core(settings, world.texts, window);
    core.ParseAlarmLines(0, world.CaptureFile(CrLf({"ALARM " + PayloadText(PayloadBytes("ZZ99999", 1, 4, RoadTimeOf(5), 0))})));
    for (int second = 0; second < 2; ++second) core.WalkMessageStore();
    ASSERT_EQ(core.Journal().Count(), 0u);
    ASSERT_FALSE(fs::exists(world.Data("ASCII")));
  }

  std::size_t MailsSent() const { return server ? server->Messages().size() : 0; }

  // The road's world in the data folder and its copy in another, where the program moves to; the
  // store of the first is held by another program all along.
  void MakeFolderChangeWorld() {
    settings = WriteRoadWorld(world);
    settings.list.secondDataFolderOn = false;
    const std::string other = world.dir / "OTHER";
    fs::copy(world.data, other, fs::copy_options::recursive);
    moved = settings;
    moved.list.dataFolder = moved.sites.dataFolder = moved.forward.dataFolder = other;
    moved.forward.folders = {other + "\\ASCII", other + "\\CODE", other + "\\SLA"};
  }

  // The world as the test began, for the run.
  void Reset() {
    for (const auto& entry : fs::directory_iterator(world.dir.Path())) fs::remove_all(entry.path());
    fs::copy(pristine / "world", world.dir.Path(), fs::copy_options::recursive);
    HoldTheFirstStore();
  }

  // The folder change's first store stays held (also where a moment was made again: the file is
  // made anew).
  void HoldTheFirstStore() {
    if (GetParam().road != Road::kFolderChange) return;
    if (!held) held = std::make_unique<HeldFile>(world.Data("alarmin.adt"), HeldFile::Hold::kExclusive);
    ASSERT_TRUE(held->HoldAgain());
  }

  std::unique_ptr<CAlarmCore> Start(IAlarmWindow& window, const AlarmCoreSettings& with) {
    auto core = std::make_unique<CAlarmCore>(with, world.texts, window);
    LoadListAsAtStart(*core);
    return core;
  }

  // The data folder changes, and the view reloads its list.
  void MoveTheDataFolder(CAlarmCore& core) {
    core.TakeSettings(moved);
    LoadListAsAtStart(core);
  }

  // The capture's alarms are noted, and forced to disk, by the time the parse returns: the port
  // takes its next call into the capture file, and the logger calls again only when the cut came
  // before (a note the power took then is an alarm lost).
  void Work() {
    FakeAlarmWindow window;
    auto core = Start(window, settings);
    core->ParseAlarmLines(0, capture);
    captureTaken = cut.CallsMade();
    switch (GetParam().road) {
      case Road::kCaptureMessageAcknowledgement:
        for (int second = 0; second < 2; ++second) core->WalkMessageStore();
        core->AcknowledgeAlarm(*core->GetAlarmList().First());
        break;
      case Road::kTwoEmails: core->MailOutbox().WaitIdle(std::chrono::minutes(1)); break;
      case Road::kFolderChange:
        core->WalkMessageStore();
        MoveTheDataFolder(*core);
        break;
    }
    for (int second = 0; second < 2; ++second) core->WalkMessageStore();
  }

  // The restart: the program starts on the folders it was started on, the logger calls again when
  // it must (in the folder the program moves to), and the seconds go on until nothing is left to do.
  void Restart(bool loggerCallsAgain) {
    HoldTheFirstStore();
    FakeAlarmWindow window;
    auto core = Start(window, settings);
    core->WalkMessageStore();
    if (GetParam().road == Road::kFolderChange) MoveTheDataFolder(*core);
    if (loggerCallsAgain) core->ParseAlarmLines(0, capture);
    const auto end = Clock::now() + std::chrono::minutes(1);
    do {
      core->MailOutbox().WaitIdle(std::chrono::minutes(1));
      core->WalkMessageStore();
    } while ((core->Journal().Count() != 0 || fs::file_size(core->Journal().FilePath()) != kJournalHeaderSize ||
              core->EarlierFolderRoads() != 0) &&
             Clock::now() < end);
  }

  RoadOutcome Outcome() const {
    if (GetParam().road == Road::kTwoEmails) return {2, 2, 1, 2};  // the earlier alarm beside the road's
    return {3, 9, 3, 0};  // two SMS and a download an alarm
  }
  std::string Folder(const std::string& name) const {
    return (GetParam().road == Road::kFolderChange ? world.dir / "OTHER" : world.data) + "/" + name;
  }

  // What one state and the restart after it left: each step once, each file whole, no note, and
  // no e-mail sent again but the one in flight at the cut.
  void ExpectEveryStepOnce(const CutMoment& at, std::size_t restartMails) {
    const RoadOutcome outcome = Outcome();
    const auto stored = StoredAlarmKeys(Folder("alarmin.adt"));
    EXPECT_EQ(stored.size(), outcome.alarms) << "a message taken from msgstore.sms has its alarm stored";
    EXPECT_TRUE(EachOnce(stored));
    EXPECT_EQ(ExchangedAlarms(Folder("gisxport/alarm.occ")).size(), outcome.alarms);
    const std::multiset<std::string> calls = CallJobs(Folder("allusers/remoterequest.001"));
    EXPECT_EQ(calls.size(), outcome.calls);
    EXPECT_TRUE(EachOnce(calls)) << "no job for the call program twice";
    for (const char* folder : {"ASCII", "CODE"}) ExpectWholeFiles(Folder(folder), outcome.filesEach);
    std::vector<std::vector<std::uint8_t>> messages;
    ASSERT_TRUE(QueueBodies(Folder("msgstore.sms"), messages));
    EXPECT_TRUE(messages.empty()) << "the message is taken, and its alarm is stored";
    if (settings.list.secondDataFolderOn) {
      EXPECT_EQ(ReadBytes(world.dir / "MIRROR/alarmin.adt"), ReadBytes(Folder("alarmin.adt")));
    }
    if (GetParam().road == Road::kFolderChange) {
      EXPECT_EQ(fs::file_size(world.Data("alarmin.adt")), 0u) << "nothing stored in the folder left behind";
    }
    // An acknowledgement the store kept reaches the map program; one the power took is not half there.
    const auto bytes = ReadBytes(Folder("alarmin.adt"));
    int acknowledged = 0;
    for (std::size_t at = 0; at + 37 <= bytes.size(); at += 37) acknowledged += bytes[at + 34];
    int done = 0;
    for (const auto& [alarm, state] : ExchangeStates(Folder("gisxport/alarm.occ"))) done += state == 2 ? 1 : 0;
    EXPECT_EQ(done, acknowledged);
    for (const auto& e : fs::directory_iterator(world.dir.Path())) {
      if (e.path().extension() != ".jnl") continue;
      EXPECT_EQ(fs::file_size(e.path()), kJournalHeaderSize) << e.path() << " holds notes";
    }
    // The mail thread writes nothing but the e-mails' marks, each once the server accepted its
    // e-mail, and they are forced with the journal's next force: as many went before the cut, or
    // more by those whose marks the journal had not forced yet, and one (in flight, its mark not
    // written yet).
    EXPECT_LE(restartMails + at.otherThreadWrites, outcome.mails + 1 + at.otherThreadUnforced)
        << "more e-mails went again than those the journal had not forced and the one in flight at the cut";
  }

  // No empty or part-written file under a final name: each of the folder's files is as long as
  // the others (the alarms' texts are alike but for their times). A temporary a cut left is no
  // forwarded file (the next start in that folder removes it).
  static void ExpectWholeFiles(const std::string& folder, std::size_t files) {
    std::size_t named = 0;
    std::set<std::uintmax_t> sizes;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(folder, error)) {
      if (!e.is_regular_file() || IsLinkedNewFileTemporary(e.path().filename().string())) continue;
      ++named;
      EXPECT_GT(fs::file_size(e.path()), 0u) << e.path() << ": an empty file under a forwarded file's name";
      sizes.insert(fs::file_size(e.path()));
    }
    EXPECT_EQ(named, files) << Names(folder);
    EXPECT_LE(sizes.size(), 1u) << Names(folder) << ": a part-written file under a forwarded file's name";
  }

  // A state that leaves the same disk as one looked at before (and as many e-mails marked before
  // the cut) needs no restart of its own: the restart would do the same again.
  void RestartAndExpect(const CutMoment& at, const PowerCutLoss& loss) {
    SCOPED_TRACE(::testing::PrintToString(at));
    if (!looked.insert({loss.disk, at.otherThreadWrites}).second) return;
    const std::size_t sent = MailsSent();
    Restart(GetParam().walk == Walk::kPowerBeforeEachCall && at.cutBefore <= captureTaken);
    ExpectEveryStepOnce(at, MailsSent() - sent);
  }

  std::optional<SmtpTestServer> server;  // for the e-mails
  AlarmWorld world;
  ScratchFolder aside;  // on the same file system, outside the folders the child changes
  fs::path pristine = fs::path(aside.Path());
  AlarmCoreSettings settings;
  AlarmCoreSettings moved;
  std::string capture;
  PowerCut cut{aside / "side", {world.dir.Path()}};
  std::uint64_t captureTaken = 0;  // the calls made when the capture was taken
  std::unique_ptr<HeldFile> held;
  std::set<std::pair<std::size_t, std::uint64_t>> looked;  // the disks of the states looked at
};

// A killed run loses nothing: the restart after it sees the logger call again all the same, and
// then runs to its end, so the restart after the power cut sees no call.
TEST_P(PowerCutRoadTest, AfterEveryStateAPowerCutLeavesAndARestartEveryStepIsDoneOnce) {
  std::uint64_t states = 0;
  std::uint64_t calls = 0;
  if (GetParam().walk == Walk::kPowerBeforeEachCall) {
    calls = CutAtEachCall(
        cut, [this] { Reset(); }, [this] { Work(); },
        [&](const CutMoment& at, const PowerCutLoss& loss) {
          ASSERT_EQ(at.end == ChildEnd::kOther, false) << "the road did not run to its end";
          ASSERT_TRUE(loss.Undone()) << at << ": " << loss;
          ++states;
          RestartAndExpect(at, loss);
        });
  } else {
    calls = KillRestartThenCut(
        cut, [this] { Reset(); }, [this] { Work(); }, [this] { Restart(true); },
        [&](const CutMoment& at, ChildEnd restarted, const PowerCutLoss& loss) {
          ASSERT_EQ(at.end == ChildEnd::kOther, false) << "the road did not run to its end";
          ASSERT_EQ(restarted, ChildEnd::kFinished) << at;
          ASSERT_TRUE(loss.Undone()) << at << ": " << loss;
          ++states;
          RestartAndExpect(at, loss);
        });
  }
  EXPECT_GT(calls, 40u) << "the road makes its changes through the file environment";
  EXPECT_GT(states, calls) << "a cut leaves more than one state";
}

const RoadCase kRoadCases[] = {
    {"CaptureMessageAcknowledgement", Road::kCaptureMessageAcknowledgement, Walk::kPowerBeforeEachCall},
    {"CaptureMessageAcknowledgementKilledRestarted", Road::kCaptureMessageAcknowledgement, Walk::kKilledRestartedThenPower},
    {"TwoEmails", Road::kTwoEmails, Walk::kPowerBeforeEachCall},
    {"TwoEmailsKilledRestarted", Road::kTwoEmails, Walk::kKilledRestartedThenPower},
    {"FolderChange", Road::kFolderChange, Walk::kPowerBeforeEachCall},
    {"FolderChangeKilledRestarted", Road::kFolderChange, Walk::kKilledRestartedThenPower},
};

INSTANTIATE_TEST_SUITE_P(Roads, PowerCutRoadTest, ::testing::ValuesIn(kRoadCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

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
  const std::uint64_t calls = CutAtEachCall(
      cut, [this] { Reset(); }, [this] { Road(); },
      [&](const CutMoment& at, const PowerCutLoss& loss) {
        SCOPED_TRACE(::testing::PrintToString(at));
        ASSERT_NE(at.end, ChildEnd::kOther);
        ASSERT_TRUE(loss.Undone()) << loss;
        const std::size_t before = server.Messages().size();
        Restart();
        // The e-mail went before the kill (its mark written by the mail thread) or goes now; the
        // one in flight at the kill goes again.
        EXPECT_EQ(server.Messages().size() - before + at.otherThreadWrites, 1u);
        ExpectEachStepOnceAndNoEmptyFile();
      },
      {PowerCutModel::kAllLost}, CutKind::kKill);
  EXPECT_GT(calls, 20u);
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
