// Port sessions end to end on pseudo-terminals with the line simulator as the far side: a Hayes
// modem line with a logger's call, a GSM modem's service centre, a PAD line's clearing dialogue
// (these run in real time: the capture ends after 6 s of silence), and a silent modem. The
// simulator's trace gives the lower bounds of the pauses before paced characters.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <fstream>
#include <string>
#include <vector>

#include "comms/SerialCommsWnd.h"
#include "comms/SessionPoller.h"
#include "comms/support/LineSimProcess.h"
#include "comms/support/QtApp.h"
#include "comms/support/SessionRig.h"

namespace korv::test {
namespace {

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

// One line of the simulator's trace: when the bytes crossed the line (ms since its start), which
// way, and the bytes as traced.
struct LineEvent {
  double atMs;
  bool fromProgram;
  std::string bytes;
};

std::vector<LineEvent> LineEvents(const std::string& trace) {
  std::vector<LineEvent> events;
  std::size_t start = 0;
  while (start < trace.size()) {
    const std::size_t end = std::min(trace.find('\n', start), trace.size());
    const std::string line = trace.substr(start, end - start);
    start = end + 1;
    for (const bool from : {true, false}) {
      const std::string mark = from ? " from program: " : " to program: ";
      const std::size_t at = line.find(mark);
      if (at != std::string::npos) events.push_back({std::stod(line) * 1000.0, from, line.substr(at + mark.size())});
    }
  }
  return events;
}

// The first event at or after `from` going the given way whose bytes hold text; -1 when none.
int FindEvent(const std::vector<LineEvent>& events, bool fromProgram, const std::string& text, int from = 0) {
  for (int i = std::max(from, 0); i < static_cast<int>(events.size()); ++i) {
    if (events[i].fromProgram == fromProgram && events[i].bytes.find(text) != std::string::npos) return i;
  }
  return -1;
}

// A pause may measure this much short: both clocks count whole milliseconds, and on a loaded
// machine the simulator may read a byte a little after it came. Still far from a pause that
// follows its character (the "U" then came within 100 ms of the "RU").
constexpr double kMeasureSlackMs = 30.0;

// The logger's announcement is the last thing on the line before the program's answer, which
// comes no earlier than `pauseMs` after it.
void ExpectAnswerAfter(const std::vector<LineEvent>& events, const std::string& call, const std::string& answer,
                       double pauseMs) {
  const int at = FindEvent(events, false, call);
  ASSERT_GE(at, 0) << call;
  ASSERT_LT(at + 1, static_cast<int>(events.size())) << call;
  const LineEvent& next = events[static_cast<std::size_t>(at) + 1];
  EXPECT_TRUE(next.fromProgram);
  EXPECT_EQ(next.bytes, answer);
  EXPECT_GE(next.atMs - events[static_cast<std::size_t>(at)].atMs, pauseMs - kMeasureSlackMs) << call;
}

// An escape whose first '+' is event `first`: the line was silent for the guard time and the
// pause before the first '+', each '+' waited its pause after the one before, and the next
// command ("ATH0") waited the guard time after the last '+' and its own first pause.
void ExpectEscapeTimes(const std::vector<LineEvent>& events, int first, bool precededByEvent) {
  ASSERT_GE(first, 0);
  if (precededByEvent) {
    ASSERT_GT(first, 0);
    EXPECT_GE(events[first].atMs - events[first - 1].atMs, 1500 + 400 - kMeasureSlackMs) << "silence before the first '+'";
  }
  int plus = first;
  for (int k = 1; k < 3; ++k) {
    const int next = FindEvent(events, true, "+", plus + 1);
    ASSERT_GE(next, 0);
    EXPECT_GE(events[next].atMs - events[plus].atMs, 400 - kMeasureSlackMs) << "gap before '+' " << k + 1;
    plus = next;
  }
  const int command = FindEvent(events, true, "A", plus + 1);
  ASSERT_GE(command, 0);
  EXPECT_GE(events[command].atMs - events[plus].atMs, 1500 + 10 - kMeasureSlackMs) << "wait before the command";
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
  CSessionPoller poller{texts};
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
  // The pauses come before their characters: the "U" after "RU", and the hang-up's escape.
  const std::vector<LineEvent> events = LineEvents(trace);
  ExpectAnswerAfter(events, "RU", "U", 250);
  const int answer = FindEvent(events, true, "U");
  ExpectEscapeTimes(events, FindEvent(events, true, "+", answer), true);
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

TEST(SessionLineSim, RsCallAnsweredAfterTheLeadDelayAndThePause) {
  LineSim sim({"--device", "hayes", "--call", "rs", "--first-call", "8", "--ring-period", "500", "--handshake", "300"});
  ASSERT_FALSE(sim.Device().empty());
  LiveRig rig(sim.Device(), 0);
  rig.session->Start();
  rig.poller.Start();
  ASSERT_TRUE(RunUntil([&] { return !rig.calls.empty(); }, 60'000)) << sim.Trace();
  EXPECT_NE(rig.calls[0].capture.find("ALARM REPORT"), std::string::npos);
  ExpectAnswerAfter(LineEvents(sim.Trace()), "RS", "S", 1500 + 250);
}

// An escape that follows a modem reply: the reply is the last event before the guard time.
class ChainedWnd : public CSerialCommsWnd {
 public:
  using CSerialCommsWnd::CSerialCommsWnd;
  void OnTransactionEnd() override {
    results.push_back(ResultCode());
    CSerialCommsWnd::OnTransactionEnd();
    if (!next.empty()) {
      std::function<void()> start = std::move(next.front());
      next.erase(next.begin());
      start();
    }
  }
  std::vector<std::function<void()>> next;
  std::vector<int> results;
};

TEST(SessionLineSim, EscapeAfterAModemReplyKeepsItsPauses) {
  LineSim sim({"--device", "hayes", "--first-call", "600"});  // no call during the test
  ASSERT_FALSE(sim.Device().empty());
  TempFolder folder;
  CommsEnvironment env;
  env.deviceForCom = [d = sim.Device()](int) { return d; };
  env.captureFolder = folder.Path();
  ChainedWnd wnd(0, 0, env);
  ASSERT_EQ(wnd.OpenPort(0, 9600, 0, 0, 1), 0);
  wnd.next.push_back([&] { wnd.SendEscapeSequence(0); });
  wnd.next.push_back([&] { wnd.SendModemCommand("ATH0", 5, 0); });
  wnd.SendModemCommand("ATE0", 5, 0);  // no echo, so nothing answers the '+'
  ASSERT_TRUE(RunUntil([&] { return wnd.results.size() == 3 && wnd.IsIdle(); }, 20'000)) << sim.Trace();
  EXPECT_EQ(wnd.results, (std::vector<int>{0, 0, 0}));
  RunUntil([] { return false; }, 200);
  const std::string trace = sim.Trace();
  EXPECT_EQ(FromProgram(trace), "ATE0<CR>+++ATH0<CR>");
  const std::vector<LineEvent> events = LineEvents(trace);
  const int first = FindEvent(events, true, "+");
  ASSERT_GT(first, 0);
  EXPECT_FALSE(events[first - 1].fromProgram);
  EXPECT_NE(events[first - 1].bytes.find("OK"), std::string::npos) << trace;
  ExpectEscapeTimes(events, first, true);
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
