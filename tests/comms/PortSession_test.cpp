// Port sessions on fake lines and a fake clock: start scripts by device type, the call detector,
// the answer and hang-up scripts by line type, abort and listening time-outs, the reset on close.
#include <gtest/gtest.h>


#include <algorithm>
#include <string>
#include <vector>

#include <QObject>

#include "comms/support/SessionRig.h"

namespace korv::test {
namespace {

using namespace std::string_literals;

// A modem that answers every command line in the V0 style and the service centre query in words.
void ModemReplies(FakeLine& line) {
  // Every command line gets "0\r" after 100 ms, as often as asked.
  line.rules.push_back({"\r", "0\r", 100, -1});
  // The centre query instead gets a quoted number and OK, from which the GSM start scripts take
  // the centre.
  line.rules.push_back({"AT+CSCA?\r", "\r\n+CSCA: \"+447700900123\",145\r\n\r\nOK\r\n", 150, -1});
}

// Ready means both that the start script has reached the ready state and that no step is still
// running.
bool Ready(TestSession& s) { return s.State() == SessionState::kReady && s.IsIdle(); }

// Per device type: the exact start-script bytes and the centre number it should end with, or empty
// for none.
struct StartCase {
  int deviceType;
  std::string written;
  std::string smsc;
};

TEST(SessionStart, ScriptsByDeviceType) {
  // Types 0 and 17 escape with "+++", reset, turn on auto-answer and store. Types 9 and 20 go
  // verbose, query the centre, pick PDU and store. Type 10 runs both. Types 8 and 5 write nothing.
  for (const StartCase& c : {StartCase{0, "+++ATZ\rATE0V0S0=1\rAT&W\r", ""}, StartCase{17, "+++ATZ\rATE0V0S0=1\rAT&W\r", ""},
                             StartCase{9, "ATV1\rAT+CSCA?\rAT+CMGF=0\rAT&W\r", "+447700900123"},
                             StartCase{20, "ATV1\rAT+CSCA?\rAT+CMGF=0\rAT&W\r", "+447700900123"},
                             StartCase{10, "+++ATZ\rATE0V0S0=1\rATV1\rAT+CSCA?\rAT+CMGF=0\rAT&W\r", "+447700900123"},
                             StartCase{8, "", ""}, StartCase{5, "", ""}}) {
    SessionRig rig;
    TestSession& s = rig.AddSession(0, c.deviceType);
    ModemReplies(*rig.Line(0));
    s.Start();
    // Limited to 120 s of fake time; the message names the failing device type.
    EXPECT_TRUE(rig.RunUntil([&] { return Ready(s); }, 120'000)) << c.deviceType;
    EXPECT_EQ(rig.Line(0)->Written(), c.written) << c.deviceType;
    EXPECT_EQ(s.SmscNumber().value_or(""), c.smsc) << c.deviceType;
    EXPECT_EQ(s.OpenResult(), 0);
    EXPECT_EQ(s.GetModemNoReplyCount(), 0);
  }
}

TEST(SessionStart, StatusTextsOfTheModemSteps) {
  SessionRig rig;
  TestSession& s = rig.AddSession(0, 10);
  ModemReplies(*rig.Line(0));
  s.Start();
  rig.RunUntil([&] { return Ready(s); }, 120'000);
  // Six status texts for type 10's six commands, with the same text shown at the second step and
  // the sixth.
  EXPECT_EQ(s.tick.statusTexts, (std::vector<std::string>{"text 486", "text 466", "text 610", "text 611",
                                                          "text 612", "text 466"}));
}

// What the port's status bar would show.
class RecordingStatus : public IPortStatusSink {
 public:
  void SetBaudText(long value) override { baud = value; }
  void SetStatusText(const std::string& text) override { statusText = text; }
  void SetStatus(const std::string& text, int value) override {
    status = text;
    // A negative value updates the text but leaves the last image.
    if (value >= 0) image = value;
  }
  long baud = -1;
  std::string statusText;
  std::string status;
  int image = -1;
};

TEST(SessionStart, StatusTextsAndBaudReachThePortsBar) {
  SessionRig rig;
  RecordingStatus bar;
  TestSession& s = rig.AddSession(0, 0);
  s.SetStatusBar(&bar);
  ModemReplies(*rig.Line(0));
  s.Start();
  // The run stops at the first status text, so the bar is checked mid-script and again once the
  // session is ready.
  rig.RunUntil([&] { return s.tick.statusTexts.size() == 1; }, 120'000);
  EXPECT_EQ(bar.statusText, "text 486");
  rig.RunUntil([&] { return Ready(s); }, 120'000);
  EXPECT_EQ(bar.statusText, "text 466");
  s.SetBaud(4800);
  EXPECT_EQ(bar.baud, 4800);
}

// A bar that is a Qt object, as the window's bars are.
class StatusObject : public QObject, public RecordingStatus {};

// Once the Qt bar is deleted, `StatusBar` reports null and the next two calls must not reach the
// deleted bar.
TEST(SessionStart, ABarClosedBeforeItsSessionGetsNothingMore) {
  SessionRig rig;
  auto* bar = new StatusObject;
  TestSession& s = rig.AddSession(0, 0);
  s.SetStatusBar(bar);
  s.SetBaud(4800);
  EXPECT_EQ(s.StatusBar(), bar);
  EXPECT_EQ(bar->baud, 4800);
  delete bar;  // the window went away before the session was told
  EXPECT_EQ(s.StatusBar(), nullptr);
  s.SetBaud(9600);
  s.SetStatusText("after");
}

TEST(SessionStart, MadeFromThePortTable) {
  SessionRig rig;
  SetPortTableEntry(rig.settings, 3, {1, 5, 9});  // in use, 19200 baud, GSM modem
  // Sets the pulse-dial byte of port 3's record.
  SetSettingU8(rig.settings, ByteWithin(PortRecordField(3), PortRecordLayout::pulseDial), 1);
  // Port 4 is marked not in use, so no session is made for it.
  SetPortTableEntry(rig.settings, 4, {0, 4, 0});
  SessionContext context;
  context.settings = &rig.settings;
  context.texts = &rig.texts;
  const auto session = MakeAlarmPortSession(3, context);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->DeviceType(), 9);
  EXPECT_EQ(session->SessionBaud(), 19200);
  EXPECT_EQ(session->PortIndex(), 3);
  EXPECT_EQ(session->State(), SessionState::kNew);
  EXPECT_EQ(session->GetCallState(), CallState::kIdle);
  // A new session has run no script, so its index is -1.
  EXPECT_EQ(session->SessionScriptIndex(), -1);
  EXPECT_FALSE(MakeAlarmPortSession(4, context));
  // The line type derived from the device type: 10 and 22 map to 0, 16 to 9, and 17 to itself.
  for (const auto& [deviceType, lineType] : {std::pair{10, 0}, std::pair{22, 0}, std::pair{16, 9}, std::pair{17, 17}}) {
    EXPECT_EQ(CPortSession::LineTypeOf(deviceType), lineType);
  }
}

TEST(SessionStart, PortTextGivesTheCentreWithoutAsking) {
  SessionRig rig;
  // With the port text's flag set and a number stored, the session takes the centre from settings.
  SetSettingU8(rig.settings, ByteWithin(PortTextField(2), PortTextLayout::flag), 1);
  SetSettingText(rig.settings, Within(PortTextField(2), PortTextLayout::text), "+441234");
  TestSession& s = rig.AddSession(2, 9);
  ModemReplies(*rig.Line(2));
  s.Start();
  rig.RunUntil([&] { return Ready(s); }, 120'000);
  // No AT+CSCA? is written because the number came from settings.
  EXPECT_EQ(rig.Line(2)->Written(), "ATV1\rAT+CMGF=0\rAT&W\r");
  EXPECT_EQ(s.SmscNumber().value_or(""), "+441234");
}

TEST(SessionStart, CentreReplyWithoutQuotesLeavesNone) {
  SessionRig rig;
  TestSession& s = rig.AddSession(0, 9);
  rig.Line(0)->rules.push_back({"\r", "0\r", 100, -1});
  // A +CSCA reply with no quoted number: the start still ends ready, with no centre stored.
  rig.Line(0)->rules.push_back({"AT+CSCA?\r", "\r\n+CSCA: \r\n\r\nOK\r\n", 150, -1});
  s.Start();
  rig.RunUntil([&] { return Ready(s); }, 120'000);
  EXPECT_FALSE(s.SmscNumber().has_value());
}

TEST(SessionStart, SilentModemStillEndsReadyWithItsNoReplyCount) {
  SessionRig rig;
  TestSession& s = rig.AddSession(0, 0);
  s.Start();
  EXPECT_TRUE(rig.RunUntil([&] { return Ready(s); }, 200'000));
  // Each unanswered command is written a second time; "+++" precedes only the first write.
  EXPECT_EQ(rig.Line(0)->Written(), "+++ATZ\rATZ\rATE0V0S0=1\rATE0V0S0=1\rAT&W\rAT&W\r");
  // Three, one per command, not one per write.
  EXPECT_EQ(s.GetModemNoReplyCount(), 3);
  EXPECT_EQ(s.tick.endResults, (std::vector<int>{0, 16, 16, 16}));
}

TEST(SessionStart, LinesThatAreNotOpenedAndPortsThatFail) {
  // These device types never open their line, so the session fails at once with open result -1.
  for (int deviceType : {11, 12, 13}) {
    SessionRig rig;
    TestSession& s = rig.AddSession(0, deviceType);
    s.Start();
    EXPECT_EQ(s.State(), SessionState::kFailed);
    EXPECT_EQ(s.OpenResult(), -1);
    EXPECT_FALSE(rig.Line(0)->open);
  }
  SessionRig rig;
  // A port that cannot be opened leaves the session failed with the serial open code as its
  // result.
  rig.Line(0)->openResult = SerialOpen::kInUse;
  TestSession& s = rig.AddSession(0, 0);
  s.Start();
  EXPECT_EQ(s.State(), SessionState::kFailed);
  EXPECT_EQ(s.OpenResult(), SerialOpen::kInUse);
}

// A session that is ready and listening on a quiet line (device type 5: no start script).
TestSession& ListeningSession(SessionRig& rig, int deviceType = 5, int port = 0) {
  TestSession& s = rig.AddSession(port, deviceType);
  s.Start();
  rig.RunUntil([&] { return Ready(s); }, 200'000);
  // Clearing what was sent and the script leaves the tests only what the listen itself produces.
  rig.Line(port)->sent.clear();
  s.ClearScript();
  // Listens with 5 as the argument. The detector tests below end a listen 5 s after the last kept
  // byte.
  s.Listen(5);
  return s;
}

struct DetectCase {
  const char* name;
  std::string bytes;
  // The first script step chosen after a call is detected. 36, 37 and 38 each start a different
  // answer.
  int firstStep;  // 3: no call
};

TEST(SessionDetector, ByteSequences) {
  // R followed by U gives 36, and R followed by S gives 37, even after a repeated R. Any other
  // byte after R drops the sequence. Five stars give 38, but any other byte within the run resets
  // it. Noise before R is ignored, and an R inside a star run starts an RU sequence.
  for (const DetectCase& c : {DetectCase{"RU", "RU", 36}, DetectCase{"RS", "RS", 37}, DetectCase{"RRS", "RRS", 37},
                              DetectCase{"RXU", "RXU", 3}, DetectCase{"five stars", "*****", 38},
                              DetectCase{"four stars then a byte", "****X*", 3}, DetectCase{"noise then RU", "a1?RU", 36},
                              DetectCase{"stars broken by R", "**R**U", 36}}) {
    SessionRig rig;
    TestSession& s = ListeningSession(rig);
    rig.Line(0)->PeerSends(c.bytes, 300);
    // Waits until the script leaves "no call" or the listen ends.
    rig.RunUntil([&] { return s.Script()[0] != 3 || s.IsIdle(); }, 10'000);
    EXPECT_EQ(s.Script()[0], c.firstStep) << c.name;
    // The report marker is set for the RU and star calls but not for RS.
    EXPECT_EQ(s.HasReportMarker(), c.firstStep == 36 || c.firstStep == 38) << c.name;
    if (c.firstStep == 3) {
      EXPECT_EQ(s.GetCallState(), CallState::kIdle) << c.name;
    }
  }
}

TEST(SessionDetector, OnlyKeptBytesMarkACallInProgress) {
  SessionRig rig;
  TestSession& s = ListeningSession(rig);
  // Bytes that no sequence can use leave the call state idle.
  rig.Line(0)->PeerSends("abc123", 200);
  rig.Run(500);
  EXPECT_EQ(s.GetCallState(), CallState::kIdle);
  rig.Line(0)->PeerSends("R", 0);
  rig.Run(200);
  EXPECT_EQ(s.GetCallState(), CallState::kAnswering);
  // A byte that breaks the R sequence returns the state to idle.
  rig.Line(0)->PeerSends("x", 0);
  rig.Run(200);
  EXPECT_EQ(s.GetCallState(), CallState::kIdle);
  // Noise alone never keeps the listen alive: it ends 5 s after the last kept byte.
  for (int i = 1; i <= 40; ++i) rig.Line(0)->PeerSends("n", i * 200);
  EXPECT_TRUE(rig.RunUntil([&] { return s.IsIdle(); }, 6'000));
}

TEST(SessionDetector, ListenTimeOutAndAbortClearEverything) {
  SessionRig rig;
  TestSession& s = ListeningSession(rig);
  rig.Line(0)->PeerSends("R", 200);
  rig.Run(300);
  EXPECT_EQ(s.GetCallState(), CallState::kAnswering);
  // R arrived at 200 ms and 300 ms have already run, so the 5 s listen ends about 4900 ms into
  // this run.
  const std::int64_t took = rig.Run(20'000);
  EXPECT_GE(took, 4600);  // 5 s after the 'R'
  EXPECT_LE(took, 5000);
  EXPECT_TRUE(s.IsIdle());
  EXPECT_EQ(s.GetCallState(), CallState::kIdle);
  EXPECT_EQ(s.CurrentStep(), Step::kEnd);
  // The detector starts afresh: a 'U' now is no call.
  s.Listen(5);
  rig.Line(0)->PeerSends("U", 200);
  rig.Run(20'000);
  EXPECT_EQ(s.Script()[0], 3);
  EXPECT_EQ(rig.Line(0)->Written(), "");
}

struct AnswerCase {
  const char* name;
  int deviceType;
  std::string call;
  // `afterReport` is written once the capture ends. `silenceMs` is the least time that must pass
  // from the answer to that write.
  std::string afterReport;  // what the session writes after the report
  std::int64_t silenceMs;
};

TEST(SessionAnswer, ScriptsByLineType) {
  const std::string report = "ALARM REPORT\r\nLINE 2\r\n";
  // Modem types answer with U or S, then escape, hang up and re-enable auto-answer. Device 17's
  // capture waits for 40 s of silence, where the others wait 6 s. The PAD line sends DLE, then
  // CLR. Type 5 writes only nothing.
  for (const AnswerCase& c :
       {AnswerCase{"modem", 0, "RU", "+++ATH0\rATE0V0S0=1\r", 6000}, AnswerCase{"modem 17", 17, "RU", "+++ATH0\rATE0V0S0=1\r", 40000},
        AnswerCase{"modem 22", 22, "RS", "+++ATH0\rATE0V0S0=1\r", 6000},
        AnswerCase{"PAD", 8, "RU", "\x10" "CLR\r", 6000}, AnswerCase{"other", 5, "*****", "", 6000}}) {
    SessionRig rig;
    // Start-up rules for the modem types' start scripts; they are cleared and replaced once the
    // session listens.
    rig.Line(0)->rules.push_back({"\r", "0\r", 100, -1});
    TestSession& s = ListeningSession(rig, c.deviceType);
    rig.Line(0)->rules.clear();
    rig.Line(0)->rules.push_back({"\r", "0\r", 100, -1});
    // The PAD answers DLE with its "*" prompt and CLR with a confirmation.
    rig.Line(0)->rules.push_back({"\x10", "\r\n*\r\n", 100, -1});
    rig.Line(0)->rules.push_back({"CLR\r", "\r\nCLR CONF\r\n", 100, -1});
    rig.Line(0)->PeerSends(c.call, 300);
    // The report arrives 2.2 s after the call, during the capture.
    rig.Line(0)->PeerSends(report, 2500);
    ASSERT_TRUE(rig.RunUntil([&] { return s.GetCallState() == CallState::kFinished; }, 200'000)) << c.name;
    const std::string written = rig.Line(0)->Written();
    // RU is answered with U, RS with S, and a star call with no byte at all.
    const std::string answer = c.call == "RU" ? "U" : c.call == "RS" ? "S" : "";
    EXPECT_EQ(written, answer + c.afterReport) << c.name;
    // The capture stores each "\r\n" of the report as "\r\r\n".
    EXPECT_EQ(TempFolder::Read(rig.folder.File("coma0000.tmp")), "ALARM REPORT\r\r\nLINE 2\r\r\n") << c.name;
    // The capture ended after its silence, then the hang-up began.
    if (!c.afterReport.empty()) {
      const auto& sent = rig.Line(0)->sent;
      // `sent[0]` is the answer byte and the next chunk is the first hang-up byte. The gap spans
      // the report and then the full silence.
      EXPECT_GE(sent[answer.size()].atMs - sent[0].atMs, c.silenceMs) << c.name;
    }
    EXPECT_EQ(s.HasReportMarker(), c.call != "RS") << c.name;
    // The status text is cleared once the call has finished.
    EXPECT_TRUE(s.StatusText().empty());
  }
}

TEST(SessionAnswer, SAnswerComesAfterOneAndAHalfSeconds) {
  SessionRig rig;
  TestSession& s = ListeningSession(rig, 5);
  // The call bytes arrive 300 ms from now.
  const std::int64_t callAt = rig.clock.NowMs() + 300;
  rig.Line(0)->PeerSends("RS", 300);
  rig.RunUntil([&] { return !rig.Line(0)->sent.empty(); }, 20'000);
  ASSERT_EQ(rig.Line(0)->Written(), "S");
  // The lead delay, then the pause before the paced character.
  EXPECT_GE(rig.Line(0)->sent[0].atMs - callAt, 1500 + 250);
  EXPECT_LE(rig.Line(0)->sent[0].atMs - callAt, 1500 + 250 + 200);
  rig.RunUntil([&] { return s.GetCallState() == CallState::kFinished; }, 20'000);
  // The script for an RS call must contain the S-answer step.
  EXPECT_TRUE(s.ScriptHolds(SessionStep::kAnswerS));
  EXPECT_EQ(s.tick.statusTexts.back(), "text 967");
}

TEST(SessionAnswer, PadHangUpUsesTheSessionsOwnBaudAndLineFormats) {
  SessionRig rig;
  TestSession& s = ListeningSession(rig, 8);
  // An answered call carries no call record.
  ASSERT_FALSE(s.GetCallRecord().has_value());
  rig.Line(0)->rules.push_back({"\x10", "\r\n*\r\n", 100, -1});
  rig.Line(0)->rules.push_back({"CLR\r", "\r\nCLR CONF\r\n", 100, -1});
  rig.Line(0)->PeerSends("RU", 300);
  rig.RunUntil([&] { return s.CurrentStep() == Step::kPadReply; }, 30'000);
  // During the PAD command step the line is set to 7-bit format and CR mode is on.
  EXPECT_EQ(rig.Line(0)->lineFormat, 1);  // 7 bits even for the PAD's command mode
  EXPECT_EQ(s.CrMode(), 1);
  ASSERT_TRUE(rig.RunUntil([&] { return s.GetCallState() == CallState::kFinished; }, 30'000));
  // After the call, the line is back to format 0 at the session's own 9600 baud.
  EXPECT_EQ(rig.Line(0)->lineFormat, 0);
  EXPECT_EQ(rig.Line(0)->baud, 9600);
  EXPECT_EQ(s.tick.endResults.back(), 0);
}

TEST(SessionAnswer, FailedAnswerStillHangsUpAndFinishes) {
  SessionRig rig;
  TestSession& s = ListeningSession(rig, 0);
  // Every write fails from here on, yet the call must still run its hang-up and reach finished.
  rig.Line(0)->acceptsWrites = false;
  rig.Line(0)->PeerSends("RU", 300);
  ASSERT_TRUE(rig.RunUntil([&] { return s.GetCallState() == CallState::kFinished; }, 300'000));
  const std::vector<int>& ends = s.tick.endResults;
  EXPECT_NE(std::find(ends.begin(), ends.end(), Result::kWritesFailed), ends.end());
}

// Three calls end together: each line's "+" characters leave within the modem's guard time of
// each other, and no tick of any port waits for another port's pauses.
TEST(SessionAnswer, ThreeHangUpsTogetherKeepTheirEscapeTiming) {
  SessionRig rig;
  std::vector<TestSession*> sessions;
  for (int port = 0; port < 3; ++port) {
    TestSession& s = ListeningSession(rig, 0, port);
    rig.Line(port)->rules.push_back({"\r", "0\r", 100, -1});
    rig.Line(port)->PeerSends("RU", 300);
    rig.Line(port)->PeerSends("REPORT\r\n", 1000);
    sessions.push_back(&s);
  }
  // Restarting the measure makes the tick bound below cover only the three calls.
  rig.longestTickMs = 0;
  ASSERT_TRUE(rig.RunUntil([&] {
    for (TestSession* s : sessions) {
      if (s->GetCallState() != CallState::kFinished) return false;
    }
    return true;
  }, 60'000));
  for (int port = 0; port < 3; ++port) {
    std::vector<std::int64_t> plus;
    for (const SentChunk& c : rig.Line(port)->sent) {
      if (c.bytes == "+") plus.push_back(c.atMs);
    }
    ASSERT_EQ(plus.size(), 3u) << port;
    // The three "+" characters of each escape must leave within 1 s of each other.
    EXPECT_LT(plus[2] - plus[0], 1000) << port;
  }
  EXPECT_LE(rig.longestTickMs, 11 * 10);  // at most one modem command's 10 ms character pauses
}

// The steps of an outgoing call, which only an owner with a call record uses.
TEST(SessionSteps, OutgoingCallSteps) {
  CallRecord call;
  call.name = "North";
  // The number starts with a 9 that the first row's dial drops, while its status shows the number
  // in full.
  call.number = "9012345";
  call.otherNumber = "0777";
  call.loggerType = 'A';  // a logger type that asks for the longer dial wait
  call.baud = 2400;
  struct Row {
    std::vector<int> steps;
    std::string written;
    std::vector<std::string> status;
  };
  // Each row is one step sequence. The first row dials the number, the second the other number,
  // the third runs the modem set-up commands, the fourth the PAD set-up, and the last sends the
  // hang-up text. Each row lists its exact bytes and status texts.
  const std::vector<Row> rows = {
      {{0}, "ATDT012345\r", {"Calling North on 9012345"}},
      {{-8}, "ATDT0777\r", {"text 469 : 0777"}},
      {{-9, -3, -4, -12}, "ATS0=0S7=45V0E0Q0X0\rATS0=0S7=45V0E0Q0X0\rATS2=43\rAT\r",
       {"text 488", "text 488", "text 488", "text 488"}},
      {{21, 29, 30, 27}, "9012345\rSET 3:2\t" + std::string(128, '\0'), {"Calling North on 9012345", "Configuring Paknet Pad"}},
      {{25, 31, 33, 10}, "BYEBYE-BYE", {"text 597"}},
  };
  for (const Row& r : rows) {
    SessionRig rig;
    TestSession& s = ListeningSession(rig, 5);
    // Ends the listen so that only the listed steps run.
    s.Abort();
    rig.Line(0)->rules.push_back({"\r", "0\r", 100, -1});
    s.SetCallRecord(call);
    // Drops the listen's status texts so that only these steps' texts are compared.
    s.tick.statusTexts.clear();
    s.RunSteps(r.steps);
    ASSERT_TRUE(rig.RunUntil([&] { return s.GetCallState() == CallState::kFinished; }, 200'000)) << r.written;
    EXPECT_EQ(rig.Line(0)->Written(), r.written);
    EXPECT_EQ(s.tick.statusTexts, r.status) << r.written;
  }
}

TEST(SessionSteps, WaitAfterTheDialFollowsTheRule) {
  SessionRig rig;
  TestSession& s = ListeningSession(rig, 5);
  s.Abort();
  CallRecord call;
  call.number = "1";
  call.baud = 4800;
  s.SetCallRecord(call);
  // Numeric 1 answers every command line as a connect.
  rig.Line(0)->rules.push_back({"\r", "1\r", 100, -1});
  // T1 45 s, T2 120 s: right after the dial the wait is 120 s less the time the dial took.
  s.RunSteps({0, -13});
  const std::int64_t start = rig.clock.NowMs();
  ASSERT_TRUE(rig.RunUntil([&] { return s.GetCallState() == CallState::kFinished; }, 300'000));
  // Within 1.5 s of 120 s counted from the dial.
  EXPECT_NEAR(static_cast<double>(rig.clock.NowMs() - start), 120'000.0, 1500.0);
  // The line runs at the call record's baud.
  EXPECT_EQ(rig.Line(0)->baud, 4800);
}

TEST(SessionClose, ModemLinesResetTogetherWithOneWait) {
  SessionRig rig;
  std::vector<CPortSession*> all;
  for (int port = 0; port < 3; ++port) {
    // Ports 0 and 1 are modem lines; port 2 is a PAD line.
    TestSession& s = rig.AddSession(port, port == 2 ? 8 : 0);
    rig.Line(port)->rules.push_back({"\r", "0\r", 100, -1});
    s.Start();
    all.push_back(&s);
  }
  rig.RunUntil([&] { return Ready(*rig.sessions[0]) && Ready(*rig.sessions[1]) && Ready(*rig.sessions[2]); }, 60'000);
  for (int port = 0; port < 3; ++port) rig.Line(port)->sent.clear();
  const std::int64_t before = rig.clock.NowMs();
  ResetModemLinesOnClose(all);
  // All the lines' resets share one pacing and one 1 s wait: 40 ms plus 1000 ms, not three times
  // as much.
  EXPECT_EQ(rig.clock.NowMs() - before, 4 * 10 + 1000);
  EXPECT_EQ(rig.Line(0)->Written(), "ATZ\r");
  EXPECT_EQ(rig.Line(1)->Written(), "ATZ\r");
  EXPECT_EQ(rig.Line(2)->Written(), "");  // a PAD line is not reset
  rig.sessions.clear();                   // the destructors do not reset a second time
  EXPECT_EQ(rig.Line(0)->Written(), "ATZ\r");
  EXPECT_EQ(rig.clock.NowMs() - before, 4 * 10 + 1000);
}

TEST(SessionClose, DestroyedModemSessionResetsItsModem) {
  SessionRig rig;
  TestSession& s = rig.AddSession(0, 17);
  s.Start();
  rig.RunUntil([&] { return Ready(s); }, 200'000);
  rig.Line(0)->sent.clear();
  rig.sessions.clear();
  // Destroying a ready modem session writes the reset even without a reset-on-close call.
  EXPECT_EQ(rig.Line(0)->Written(), "ATZ\r");
}

}  // namespace
}  // namespace korv::test
