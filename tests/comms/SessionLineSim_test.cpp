// Port sessions end to end on pseudo-terminals with the line simulator as the far side: a Hayes
// modem line with a logger's call, a GSM modem's service centre, a PAD line's clearing dialogue
// (these run in real time: the capture ends after 6 s of silence), and a silent modem.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <fstream>
#include <string>
#include <vector>

#include "comms/SessionPoller.h"
#include "comms/support/QtApp.h"
#include "comms/support/SessionRig.h"

namespace korv::test {
namespace {

// The simulator as a child process; its first line of output is the device to open.
class LineSim {
 public:
  explicit LineSim(QStringList args) {
    QtApp();
    process_.start(QStringLiteral(KORV_TEST_TOOLS_DIR "/linesim"), args << QStringLiteral("--trace"));
    if (process_.waitForStarted(3000) && process_.waitForReadyRead(3000)) {
      device_ = process_.readLine().trimmed().toStdString();
    }
  }
  ~LineSim() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
  }
  const std::string& Device() const { return device_; }
  // What the simulator traced so far (every byte each way).
  std::string Trace() { return trace_ += process_.readAllStandardError().toStdString(); }

 private:
  QProcess process_;
  std::string device_;
  std::string trace_;
};

class RecordingSession : public CAlarmPortSession {
 public:
  using CAlarmPortSession::CAlarmPortSession;
  void OnTransactionEnd() override {
    results.push_back(ResultCode());
    CAlarmPortSession::OnTransactionEnd();
  }
  std::vector<int> results;
};

// Everything the program sent, as the simulator's trace shows it ("<CR>" for a CR).
std::string FromProgram(const std::string& trace) {
  static const std::string kMark = "from program: ";
  std::string sent;
  for (std::size_t at = trace.find(kMark); at != std::string::npos; at = trace.find(kMark, at)) {
    at += kMark.size();
    const std::size_t end = trace.find('\n', at);
    sent += trace.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return sent;
}

// The times (seconds) at which the program sent a lone '+', from the trace.
std::vector<double> PlusTimes(const std::string& trace) {
  std::vector<double> times;
  std::size_t start = 0;
  while (start < trace.size()) {
    const std::size_t end = std::min(trace.find('\n', start), trace.size());
    const std::string line = trace.substr(start, end - start);
    if (line.ends_with("from program: +")) times.push_back(std::stod(line));
    start = end + 1;
  }
  return times;
}

// Runs the event loop until done() holds or limitMs passed.
bool RunUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done() && elapsed.elapsed() < limitMs) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return done();
}

struct LiveRig {
  explicit LiveRig(const std::string& device, int deviceType) : texts(folder.Path()) {
    SetCommsTimeout(settings, 0, 45);
    SessionContext context;
    context.settings = &settings;
    context.texts = &texts;
    context.programSeconds = [] { return std::int64_t{1'000'000}; };
    context.comms.deviceForCom = [device](int) { return device; };
    context.comms.captureFolder = folder.Path();
    session = std::make_unique<RecordingSession>(0, deviceType, 9600, false, "", "", 1, context);
    poller.SetSession(0, session.get());
    poller.SetCallHandler([this](const FinishedCall& c) { calls.push_back(c); });
  }
  TempFolder folder;
  SettingsRecord settings{};
  CLanguageTable texts;
  std::unique_ptr<RecordingSession> session;
  CSessionPoller poller;
  std::vector<FinishedCall> calls;
};

std::string TextModeOf(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(SessionLineSim, HayesModemCallCapturedAndHungUp) {
  TempFolder files;
  const std::string report = "ZNK1 ALARM REPORT  10:15    14/12/26\r\nDUAL LOGGER  ENT =0012345\r\n1 LOWER ALARM LEVEL\r\n";
  std::ofstream(files.File("report.txt"), std::ios::binary) << report;
  LineSim sim({"--device", "hayes", "--call", "ru", "--first-call", "8", "--ring-period", "500", "--handshake", "300",
               "--report", QString::fromStdString(files.File("report.txt"))});
  ASSERT_FALSE(sim.Device().empty());
  LiveRig rig(sim.Device(), 0);
  rig.session->Start();
  rig.poller.Start();
  ASSERT_TRUE(RunUntil([&] { return rig.session->GetCallState() == CallState::kFinished || !rig.calls.empty(); }, 60'000))
      << sim.Trace();
  ASSERT_TRUE(RunUntil([&] { return !rig.calls.empty(); }, 3000));
  EXPECT_EQ(rig.calls[0].capture, TextModeOf(report));
  EXPECT_TRUE(rig.calls[0].report);
  RunUntil([] { return false; }, 300);  // the simulator traces the line reset's "AT"
  // The start, "U" to the logger, then the escape, ATH0 and the auto-answer command again.
  const std::string trace = sim.Trace();
  EXPECT_EQ(FromProgram(trace), "+++ATZ<CR>ATE0V0S0=1<CR>AT&W<CR>U+++ATH0<CR>ATE0V0S0=1<CR>AT<CR>");
  // Each escape's characters leave well within the modem's one-second guard of each other.
  const std::vector<double> plus = PlusTimes(trace);
  ASSERT_EQ(plus.size(), 6u);
  for (std::size_t i : {1u, 2u, 4u, 5u}) EXPECT_LT(plus[i] - plus[i - 1], 0.6) << i;
  EXPECT_EQ(rig.session->GetModemNoReplyCount(), 0);
  // Every answer step succeeded: "U" and capture, escape, ATH0, auto-answer.
  ASSERT_GE(rig.session->results.size(), 4u);
  EXPECT_EQ(std::vector<int>(rig.session->results.end() - 4, rig.session->results.end()),
            (std::vector<int>{0, 0, 0, 0}));
}

TEST(SessionLineSim, GsmModemGivesTheServiceCentre) {
  LineSim sim({"--device", "gsm", "--smsc", "+15550001234"});
  ASSERT_FALSE(sim.Device().empty());
  LiveRig rig(sim.Device(), 9);
  rig.session->Start();
  ASSERT_TRUE(RunUntil([&] { return rig.session->State() == SessionState::kReady && rig.session->IsIdle(); }, 15'000));
  EXPECT_EQ(rig.session->SmscNumber().value_or(""), "+15550001234");
  EXPECT_EQ(rig.session->results, (std::vector<int>{0, 0, 0, 0}));
}

TEST(SessionLineSim, PadCallClearedWithItsDialogue) {
  LineSim sim({"--device", "pad", "--call", "ru", "--first-call", "1"});
  ASSERT_FALSE(sim.Device().empty());
  LiveRig rig(sim.Device(), 8);
  rig.session->Start();
  EXPECT_EQ(rig.session->State(), SessionState::kReady);
  rig.poller.Start();
  ASSERT_TRUE(RunUntil([&] { return !rig.calls.empty(); }, 30'000));
  EXPECT_NE(rig.calls[0].capture.find("ALARM REPORT"), std::string::npos);
  const std::string trace = sim.Trace();
  EXPECT_NE(trace.find("to program: <CR><LF>CLR CONF<CR><LF>"), std::string::npos) << trace;
  EXPECT_EQ(FromProgram(trace), "U<16>CLR<CR>");
  // capture, DLE (the PAD's prompt), CLR (CLR CONF): all succeeded.
  ASSERT_GE(rig.session->results.size(), 3u);
  EXPECT_EQ(std::vector<int>(rig.session->results.end() - 3, rig.session->results.end()), (std::vector<int>{0, 0, 0}));
}

// The silent modem's waits are long (two 8 s time-outs a command): the session's clock is a fake
// one and the test ticks it, while the bytes go over the real pseudo-terminal.
TEST(SessionLineSim, SilentModemStillEndsReady) {
  LineSim sim({"--device", "hayes", "--silent"});
  ASSERT_FALSE(sim.Device().empty());
  FakeClock clock;
  TempFolder folder;
  SettingsRecord settings{};
  CLanguageTable texts(folder.Path());
  SessionContext context;
  context.settings = &settings;
  context.texts = &texts;
  context.programSeconds = [] { return std::int64_t{1'000'000}; };
  context.comms.wait = &clock.Env();
  context.comms.deviceForCom = [d = sim.Device()](int) { return d; };
  context.comms.captureFolder = folder.Path();
  TestSession s(0, 0, 9600, false, "", "", 1, context);
  s.Start();
  for (int ticks = 0; ticks < 5000 && !(s.State() == SessionState::kReady && s.IsIdle()); ++ticks) {
    clock.Advance(s.tick.intervalMs);
    s.OnCommsTick();
  }
  EXPECT_EQ(s.State(), SessionState::kReady);
  EXPECT_EQ(s.GetModemNoReplyCount(), 3);
  EXPECT_EQ(s.tick.endResults, (std::vector<int>{0, 16, 16, 16}));
  RunUntil([] { return false; }, 200);
  EXPECT_EQ(FromProgram(sim.Trace()), "+++ATZ<CR>ATZ<CR>ATE0V0S0=1<CR>ATE0V0S0=1<CR>AT&W<CR>AT&W<CR>");
}

}  // namespace
}  // namespace korv::test
