// Two real programs on one data folder. On one working folder they take the SMS messages that the
// suite's SMS program leaves in msgstore.sms: many waiting as they start together, then one after
// the other. On two working folders (two control-room machines), each with its own modem, the
// same logger's report reaches both. Either way each alarm is stored once, and each of its steps
// (the forwarded file, the SMS request for the call program, the exchange record) is done once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/gui/support/ChildProcess.h"
#include "app/gui/support/WaitFor.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "store/files/RecordQueueFile.h"
#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"

namespace korv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr int kAtOnce = 60;  // waiting when the programs start
constexpr int kInTurn = 8;   // then one at a time, each once the one before was taken
constexpr std::size_t kJournalHeader = 512;

constexpr const char* kWorld = R"(logon none
display unacknowledged
contact "Duty engineer" +447700900001 duty@example.com
site AB12345 "Hill Road reservoir outlet" 07700900101
  channel 1 "Outlet pressure" text "Pressure below 1.5 bar"
  forward "Duty engineer" sms file format long
)";

// Alarm i: the site's low pressure alarm, one a minute from 1 February 2024 00:00.
std::vector<std::uint8_t> MessageOf(int i) {
  const PayloadTime t{i % 60, i / 60, 1, 2, 24};
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d ", t.hour, t.minute);
  return MessageRecord("+440000000000", hhmm + PayloadText(PayloadBytes("AB12345", 1, 4, t, 0)));
}

class TwoReceiversProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir / "world.txt") << kWorld;
    ChildProcess worldgen(std::string(KORV_TEST_TOOLS_DIR) + "/worldgen", {"-f", dir / "world.txt", dir.Path()});
    ASSERT_TRUE(worldgen.Started());
    worldgen.ReadLine(milliseconds(60000));  // its line comes once the world is written
    ASSERT_TRUE(fs::exists(dir / "molvey.cfg"));
  }

  std::unique_ptr<ChildProcess> Start(const std::string& state) {
    return std::make_unique<ChildProcess>(std::string(KORV_TEST_TOOLS_DIR) + "/korvane", std::vector<std::string>{},
                                          dir.Path(),
                                          std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "KORVANE_STATE_DUMP=" + state});
  }

  int WaitingMessages() const {
    std::vector<std::vector<std::uint8_t>> bodies;
    return QueueBodies(data + "/msgstore.sms", bodies) ? static_cast<int>(bodies.size()) : -1;
  }

  // Every journal of the instances holds no note: no alarm waits and no step is left.
  bool JournalsEmpty() const {
    std::error_code error;
    for (const auto& e : fs::directory_iterator(dir.Path(), error)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("alarmin-") && name.ends_with(".jnl") && fs::file_size(e.path(), error) != kJournalHeader) {
        return false;
      }
    }
    return true;
  }

  // Each program's grid shows at least the alarms.
  bool BothShow(int alarms) const {
    for (const std::string& state : {dir / "state1.txt", dir / "state2.txt"}) {
      const std::string text = ReadText(state);
      const std::size_t at = text.find("rows=");
      if (at == std::string::npos || std::atoi(text.c_str() + at + 5) < alarms) return false;
    }
    return true;
  }

  bool Settled(int alarms) const { return WaitingMessages() == 0 && JournalsEmpty() && BothShow(alarms); }

  ScratchFolder dir;
  std::string data = dir / "DATA";
};

TEST_F(TwoReceiversProgram, EachMessageBothReadIsStoredOnceAndEachOfItsStepsDoneOnce) {
  std::vector<std::pair<int, std::vector<std::uint8_t>>> waiting;
  for (int i = 0; i < kAtOnce; ++i) waiting.push_back({0, MessageOf(i)});
  WriteBytes(data + "/msgstore.sms", QueueFile(waiting));

  auto first = Start(dir / "state1.txt");
  auto second = Start(dir / "state2.txt");
  ASSERT_TRUE(first->Started());
  ASSERT_TRUE(second->Started());
  ASSERT_TRUE(WaitFor([&] { return Settled(kAtOnce); }, seconds(180)))
      << "waiting messages " << WaitingMessages() << ", " << ReadText(dir / "state1.txt") << ReadText(dir / "state2.txt");

  // The SMS program adds each message as it comes, under the file's lock.
  CRecordQueueFile messages("msgstore.sms", data.c_str(), nullptr);
  for (int i = kAtOnce; i < kAtOnce + kInTurn; ++i) {
    std::vector<std::uint8_t> record = MessageOf(i);
    ASSERT_EQ(messages.Append(record, true), 1);
    ASSERT_TRUE(WaitFor([&] { return WaitingMessages() == 0; }, seconds(60))) << "message " << i << " is taken";
  }
  constexpr int kAlarms = kAtOnce + kInTurn;
  ASSERT_TRUE(WaitFor([&] { return Settled(kAlarms); }, seconds(120)));

  const auto stored = StoredAlarmKeys(data + "/alarmin.adt");
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(kAlarms));
  EXPECT_TRUE(EachOnce(stored)) << "each alarm stored once";
  const auto exchanged = ExchangedAlarms(data + "/gisxport/alarm.occ");
  EXPECT_EQ(exchanged.size(), static_cast<std::size_t>(kAlarms));
  EXPECT_TRUE(EachOnce(exchanged)) << "each alarm exchanged once";
  std::multiset<std::string> smsTexts;
  for (const auto& r : RequestsOfKind(data + "/allusers/remoterequest.001", 'T')) {
    smsTexts.insert(std::string(r.begin() + 45, r.begin() + 206));
  }
  EXPECT_EQ(smsTexts.size(), static_cast<std::size_t>(kAlarms));
  EXPECT_TRUE(EachOnce(smsTexts)) << "each alarm's SMS asked for once";
  EXPECT_EQ(FilesIn(data + "/ASCII"), static_cast<std::size_t>(kAlarms)) << "each alarm's file forwarded once";

  EXPECT_EQ(first->Stop(), 0);
  EXPECT_EQ(second->Stop(), 0);
}

// ---- the same report captured by both --------------------------------------------------------

// The world of one machine: its own working folder and modem, the shared data folder.
constexpr const char* kMachineWorld = R"(logon none
display unacknowledged
data-folder %s
port COM1 modem 9600 device %s
contact "Duty engineer" +447700900001 duty@example.com
site AB12345 "Hill Road reservoir outlet" 07700900101
  channel 1 "Outlet pressure" text "Pressure below 1.5 bar"
  forward "Duty engineer" sms file format long
)";

constexpr const char* kReport = "ZNK1 ALARM REPORT 14:30    05/03/19\r\nDUAL IDENT =AB12345,X\r\nALARM = 09:07\r\n1 LOWER ALARM\r\n";

class TwoMachinesProgram : public ::testing::Test {
 protected:
  struct Machine {
    std::string folder;
    std::unique_ptr<ChildProcess> line;     // the modem and the logger behind it
    std::unique_ptr<ChildProcess> program;  // the receiver
  };

  void SetUp() override { std::ofstream(dir / "report.txt", std::ios::binary) << kReport; }

  Machine Start(const std::string& name) {
    Machine m{dir / name, nullptr, nullptr};
    const std::string device = dir / (name + ".com1");
    fs::create_directories(m.folder);
    char world[1024];
    std::snprintf(world, sizeof world, kMachineWorld, data.c_str(), device.c_str());
    std::ofstream(m.folder + "/world.txt") << world;
    ChildProcess worldgen(std::string(KORV_TEST_TOOLS_DIR) + "/worldgen", {"-f", m.folder + "/world.txt", m.folder});
    EXPECT_TRUE(worldgen.Started());
    worldgen.ReadLine(milliseconds(60000));
    // The logger calls once the Opening Ports dialog has continued by itself (about 40 s after
    // the start), and twice more after that, so that a loaded machine that was not listening yet
    // still takes it; each call sends the same report.
    m.line = std::make_unique<ChildProcess>(
        std::string(KORV_TEST_TOOLS_DIR) + "/linesim",
        std::vector<std::string>{"--device", "hayes", "--link", device, "--call", "ru", "--first-call", "45", "--every",
                                 "5", "--calls", "3", "--exit-when-done", "--ring-period", "500", "--handshake", "300",
                                 "--report", dir / "report.txt"});
    EXPECT_TRUE(m.line->Started());
    EXPECT_FALSE(m.line->ReadLine().empty());
    m.program = std::make_unique<ChildProcess>(std::string(KORV_TEST_TOOLS_DIR) + "/korvane", std::vector<std::string>{},
                                               m.folder,
                                               std::vector<std::string>{"QT_QPA_PLATFORM=offscreen",
                                                                        "KORVANE_STATE_DUMP=" + m.folder + "/state.txt"});
    EXPECT_TRUE(m.program->Started());
    return m;
  }

  // The machine's journal holds no note: no alarm waits and no step is left.
  static bool JournalEmpty(const Machine& m) {
    std::error_code error;
    return fs::file_size(fs::path(m.folder) / "alarmin-1.jnl", error) == kJournalHeader;
  }

  static bool Shows(const Machine& m, int rows) {
    return ReadText(m.folder + "/state.txt").find("rows=" + std::to_string(rows) + "\n") != std::string::npos;
  }

  ScratchFolder dir;
  std::string data = dir / "SHARED";
};

TEST_F(TwoMachinesProgram, AReportThatReachesBothIsStoredOnceAndEachOfItsStepsDoneOnce) {
  Machine one = Start("one");
  Machine two = Start("two");
  ASSERT_FALSE(HasFailure());

  // The loggers made their calls: the report of each call a machine took was entered, or found
  // stored by the other, within the seconds before the next call (or the 3 s the simulator waits
  // after its last).
  ASSERT_TRUE(WaitFor([&] { return one.line->Exited() & two.line->Exited(); }, seconds(240)))
      << ReadText(one.folder + "/state.txt") << ReadText(two.folder + "/state.txt");
  EXPECT_EQ(one.line->Stop(), 0);
  EXPECT_EQ(two.line->Stop(), 0);
  ASSERT_TRUE(WaitFor([&] { return JournalEmpty(one) && JournalEmpty(two) && Shows(one, 1) && Shows(two, 1); },
                      seconds(60)))
      << ReadText(one.folder + "/state.txt") << ReadText(two.folder + "/state.txt");
  EXPECT_NE(ReadText(one.folder + "/coma0000.tmp").find("AB12345"), std::string::npos);
  EXPECT_NE(ReadText(two.folder + "/coma0000.tmp").find("AB12345"), std::string::npos);

  EXPECT_EQ(StoredAlarmKeys(data + "/alarmin.adt").size(), 1u) << "stored once";
  EXPECT_EQ(ExchangedAlarms(data + "/gisxport/alarm.occ").size(), 1u) << "exchanged once";
  EXPECT_EQ(RequestsOfKind(data + "/allusers/remoterequest.001", 'T').size(), 1u) << "its SMS asked for once";
  EXPECT_EQ(FilesIn(data + "/ASCII"), 1u) << "its file forwarded once";

  EXPECT_EQ(one.program->Stop(), 0);
  EXPECT_EQ(two.program->Stop(), 0);
}

}  // namespace
}  // namespace korv::test
