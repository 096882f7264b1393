// The engine on a fake line and a fake clock: transactions with their bytes out, replies, times
// and results.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/DiagnosticLog.h"
#include "comms/support/EngineRig.h"

namespace korv::test {
namespace {

using namespace std::string_literals;

struct TransactionCase {
  const char* name;
  std::function<void(EngineRig&)> start;
  std::string written;
  int result;
  std::int64_t minMs;
  std::int64_t maxMs;
};

// Shown by the test runner in place of a byte dump of the case.
void PrintTo(const TransactionCase& c, std::ostream* os) { *os << c.name; }

// A case's name as a test name: letters and digits, '_' for the rest.
std::string ReadableName(std::string name) {
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

void Start(EngineRig& rig, Tx tx) { tx.StartOn(*rig.engine); }

const std::vector<TransactionCase> kTransactions = {
    {"kind 15 without a delay ends at its first tick", [](EngineRig& r) { Start(r, Tx(15, "", 5)); }, "", 0, 1000, 1000},
    {"kind 15 with a lead delay is a plain wait", [](EngineRig& r) { Start(r, Tx(15, "", 5, 0, 1500)); }, "", 0, 1500, 1550},
    {"kind 5 sends its command", [](EngineRig& r) { Start(r, Tx(5, "HELLO", 5)); }, "HELLO", 0, 1000, 1000},
    {"CR mode appends a CR",
     [](EngineRig& r) {
       r.engine->SetLineSettings(9600, 1, 0, 0);
       Start(r, Tx(5, "AT", 5));
     },
     "AT\r", 0, 1000, 1000},
    {"CR mode adds no second CR",
     [](EngineRig& r) {
       r.engine->SetLineSettings(9600, 1, 0, 0);
       Start(r, Tx(5, "AT\r", 5));
     },
     "AT\r", 0, 1000, 1000},
    {"modem command answered OK",
     [](EngineRig& r) {
       r.engine->withReplies = true;
       r.line->rules.push_back({"ATZ\r", "0\r", 200});
       r.engine->SendModemCommand("ATZ", 8, 0);
     },
     "ATZ\r", 0, 200, 400},
    {"modem command without reply is repeated once, then 16",
     [](EngineRig& r) {
       r.engine->withReplies = true;
       r.engine->SendModemCommand("ATZ", 8, 0);
     },
     "ATZ\rATZ\r", Result::kNoModemReply, 16000, 16500},
    {"NO CARRIER is not repeated",
     [](EngineRig& r) {
       r.engine->withReplies = true;
       r.line->rules.push_back({"ATH0\r", "3\r", 100});
       r.engine->SendModemCommand("ATH0", 8, 0);
     },
     "ATH0\r", Result::kNoCarrier, 100, 400},
    {"modem command with an extra delay after the reply",
     [](EngineRig& r) {
       r.engine->withReplies = true;
       r.line->rules.push_back({"ATDT1\r", "0\r", 100});
       r.engine->SendModemCommand("ATDT1", 20, 4000);
     },
     "ATDT1\r", 0, 4100, 4400},
    {"listening on a silent line ends after its time-out",
     [](EngineRig& r) { r.engine->Listen(5); }, "", 0, 5000, 5000},
    {"a paced character per tick at 250 ms",
     [](EngineRig& r) {
       r.engine->RunRawScript({{Step::kDelay, 0}});  // leaves the first interval behind
       r.Run();
       Start(r, Tx(5, "BYE", 5, 250));
     },
     "BYE", 0, 700, 800},
    {"escape sequence between two guard times",
     [](EngineRig& r) { r.engine->SendEscapeSequence(0); }, "+++", 0, 1500 + 3 * 400 + 1500, 1500 + 3 * 500 + 1600},
    {"the abort request is refused without acknowledgement modes and outside a capture",
     [](EngineRig& r) {
       Start(r, Tx(5, "HELLO", 5));
       EXPECT_EQ(r.engine->RequestAbort(), 0);
     },
     "HELLO", 0, 1000, 1000},
};

class TransactionTable : public ::testing::TestWithParam<TransactionCase> {};

TEST_P(TransactionTable, BytesResultAndTime) {
  const TransactionCase& c = GetParam();
  EngineRig rig;
  c.start(rig);
  const std::int64_t start = rig.clock.NowMs();
  rig.Run();
  const std::int64_t took = rig.engine->endTimes.empty() ? -1 : rig.engine->endTimes.back() - start;
  EXPECT_EQ(rig.line->Written(), c.written);
  ASSERT_FALSE(rig.engine->endResults.empty());
  EXPECT_EQ(rig.engine->endResults.back(), c.result);
  EXPECT_GE(took, c.minMs);
  EXPECT_LE(took, c.maxMs);
  EXPECT_TRUE(rig.engine->IsIdle());
}

INSTANTIATE_TEST_SUITE_P(Engine, TransactionTable, ::testing::ValuesIn(kTransactions),
                         [](const auto& info) { return ReadableName(info.param.name); });

TEST(EngineTimes, ModemNoReplyCountsAndPacing) {
  EngineRig rig;
  rig.engine->withReplies = true;
  rig.engine->SendModemCommand("ATE0V0S0=1", 8, 0);
  rig.Run();
  EXPECT_EQ(rig.engine->GetModemNoReplyCount(), 1);
  // Sent twice; each character after its 10 ms pause, the whole command within one tick.
  const auto& sent = rig.line->sent;
  ASSERT_EQ(sent.size(), 2u * 11u);
  for (std::size_t i = 1; i < 11; ++i) EXPECT_EQ(sent[i].atMs - sent[i - 1].atMs, 10) << i;
  EXPECT_LE(rig.longestTickMs, 11 * 10 + 10);
}

TEST(EngineTimes, PacedCharactersKeepTheirPause) {
  EngineRig rig;
  rig.engine->Listen(1);
  rig.Run();
  Tx(5, "BYEBYE-BYE", 2, 250, 1500).StartOn(*rig.engine);
  rig.Run();
  const auto& sent = rig.line->sent;
  ASSERT_EQ(sent.size(), 10u);
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i].atMs - sent[i - 1].atMs, 250) << i;
  EXPECT_EQ(rig.engine->endResults.back(), 0);
}

// Each paced character waits its pause first and then goes out; the step after the last
// character follows at once. Times are from the start of the transaction, on the fake clock.
struct PacingCase {
  const char* name;
  std::function<void(EngineRig&)> start;
  std::vector<std::int64_t> sentAtMs;
  std::int64_t endAtMs;
  std::int64_t inlineWaitMs = 0;  // pauses shorter than a tick are waited inside it
};

void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }

void StartPaced(EngineRig& rig, std::string command, int pacingMs, int changeIndex, int laterMs, int leadDelayMs = 0) {
  Tx tx(5, std::move(command), 5, pacingMs, leadDelayMs);
  tx.record.pacingChangeIndex = changeIndex;
  tx.record.laterPacingMs = laterMs;
  tx.StartOn(*rig.engine);
}

const std::vector<PacingCase> kPacingCases = {
    {"a pause of a tick or more before every character",
     [](EngineRig& r) { StartPaced(r, "ABC", 250, 1000, 1500); }, {250, 500, 750}, 750},
    {"the lead delay and then the pause",
     [](EngineRig& r) { StartPaced(r, "S", 250, 1000, 1500, 1500); }, {1750}, 1750},
    {"the later pause from the character after the change index",
     [](EngineRig& r) { StartPaced(r, "ABCD", 250, 1, 400); }, {250, 500, 900, 1300}, 1300},
    {"short pauses inside the tick, then a later pause on the timer",
     [](EngineRig& r) { StartPaced(r, "ABCD", 10, 2, 250); }, {10, 20, 30, 280}, 280, 30},
    {"escape: guard, a pause before each plus, guard",
     [](EngineRig& r) { r.engine->SendEscapeSequence(0); }, {1900, 2300, 2700}, 4200},
};

class PacingTable : public ::testing::TestWithParam<PacingCase> {};

TEST_P(PacingTable, PauseComesBeforeEachCharacter) {
  const PacingCase& c = GetParam();
  EngineRig rig;
  rig.engine->Listen(1);  // leaves the first interval behind
  rig.Run();
  const std::int64_t start = rig.clock.NowMs();
  const std::int64_t sleptBefore = rig.clock.SleptMs();
  c.start(rig);
  rig.Run();
  std::vector<std::int64_t> sentAt;
  for (const SentChunk& chunk : rig.line->sent) sentAt.push_back(chunk.atMs - start);
  EXPECT_EQ(sentAt, c.sentAtMs);
  ASSERT_EQ(rig.engine->endResults.size(), 2u);
  EXPECT_EQ(rig.engine->endResults.back(), 0);
  EXPECT_EQ(rig.engine->endTimes.back() - start, c.endAtMs);
  EXPECT_EQ(rig.engine->intervalMs, CSerialComms::kTickMs);
  EXPECT_EQ(rig.clock.SleptMs() - sleptBefore, c.inlineWaitMs);
}

INSTANTIATE_TEST_SUITE_P(Engine, PacingTable, ::testing::ValuesIn(kPacingCases),
                         [](const auto& info) { return ReadableName(info.param.name); });

// A paced send that ends early (abort request, a line that stops taking bytes: one attempt per
// tick, so the step times out first) while its pause
// runs on the port's timer must leave the tick at 100 ms: the next transaction counts its
// time-out in ticks.
TEST(EngineTimes, TickReturnsTo100MsWhenAPacedSendEndsInItsPause) {
  for (bool abort : {true, false}) {
    EngineRig rig;
    rig.engine->withSimple = true;
    rig.engine->Listen(1);
    rig.Run();
    Tx tx(5, "ABCDEF", 5, 250);
    tx.record.hexAckMode = 2;
    tx.StartOn(*rig.engine);
    rig.Tick();
    if (abort) {
      EXPECT_EQ(rig.engine->RequestAbort(), 1);
    } else {
      rig.line->acceptsWrites = false;
    }
    rig.Run();
    EXPECT_EQ(rig.engine->endResults.back(), abort ? Result::kAborted : Result::kStepTimeout);
    EXPECT_EQ(rig.engine->intervalMs, CSerialComms::kTickMs) << abort;
    Tx wait(24, "", 1);  // step 2 waits for a character that never comes: 10 ticks
    const std::int64_t start = rig.clock.NowMs();
    wait.StartOn(*rig.engine);
    rig.Run();
    EXPECT_EQ(rig.engine->endResults.back(), Result::kStepTimeout);
    EXPECT_EQ(rig.engine->endTimes.back() - start, 1000) << abort;
  }
}

// The line takes nothing: one bounded attempt per tick, never a spin inside the tick; the
// failed attempts still end the transaction with 15 after 51 of them.
TEST(EngineFaults, WritesThatMoveNothingEndWith15WithoutFreezing) {
  EngineRig rig;
  rig.line->acceptsWrites = false;
  Tx(5, "ABC", 10).StartOn(*rig.engine);
  rig.Run();
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{Result::kWritesFailed});
  EXPECT_EQ(rig.line->failedWriteAttempts, CSerialComms::kMaxFailedWrites + 1);
  EXPECT_LE(rig.longestTickMs, CSerialComms::kWriteWaitMs);
  EXPECT_EQ(rig.line->Written(), "");
}

// An unpaced command on a dead line: the failed writes reach the limit well before a short step
// time-out, so the result says what happened (15), not 3.
TEST(EngineFaults, DeadLineGives15EvenWithAShortTimeOut) {
  for (int timeoutSeconds : {1, 2}) {
    EngineRig rig;
    rig.engine->Listen(1);  // leaves the first interval behind
    rig.Run();
    rig.line->acceptsWrites = false;
    Tx(5, "ABC", timeoutSeconds).StartOn(*rig.engine);
    const std::int64_t took = rig.Run();
    EXPECT_EQ(rig.engine->endResults.back(), Result::kWritesFailed) << timeoutSeconds;
    EXPECT_EQ(rig.line->failedWriteAttempts, CSerialComms::kMaxFailedWrites + 1);
    EXPECT_LT(took, timeoutSeconds * 1000);
    EXPECT_LE(rig.longestTickMs, CSerialComms::kWriteWaitMs);
  }
}

TEST(EngineFaults, ScriptIndexNeverRunsPastTheScript) {
  EngineRig rig;
  std::vector<std::pair<int, int>> tenDelays(kScriptLength, {Step::kDelay, 10});
  rig.engine->RunRawScript(tenDelays);
  const std::int64_t took = rig.Run();
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{0});
  EXPECT_LE(rig.engine->ScriptIndex(), kScriptLength - 1);
  EXPECT_GE(took, 10 * 10);
  EXPECT_LE(took, 10 * 10 + 10 * 50);
}

TEST(EngineLimits, OverallLimitGives17OrKeepsAnEarlierResult) {
  for (bool dataFirst : {false, true}) {
    EngineRig rig;
    rig.engine->withSimple = true;
    Tx tx(24, "", 100000, 0, 1);  // the lead delay puts the tick at 100 ms
    if (dataFirst) rig.line->PeerSends("x", 500);
    tx.StartOn(*rig.engine);
    const std::int64_t took = rig.Run(4'000'000);
    EXPECT_EQ(rig.engine->endResults, std::vector<int>{dataFirst ? Result::kUnexpectedChar : Result::kOverallLimit});
    EXPECT_NEAR(static_cast<double>(took), 3600.0 * 1000, 200.0);
  }
}

// Every kind runs its own steps on a silent line and ends exactly once, by its time-out or its
// own rule, with one of the engine's results.
TEST(EngineSteps, EveryKindEndsOnceOnASilentLine) {
  for (int kind = 0; kind <= kLastKind; ++kind) {
    EngineRig rig;
    Tx(kind, "CMD", 2).StartOn(*rig.engine);
    rig.Run(60'000);
    ASSERT_EQ(rig.engine->endResults.size(), 1u) << "kind " << kind;
    const int result = rig.engine->endResults[0];
    EXPECT_TRUE(result == Result::kSuccess || result == Result::kStepTimeout || result == Result::kNoModemReply)
        << "kind " << kind << ": " << result;
    EXPECT_TRUE(rig.engine->IsIdle()) << "kind " << kind;
  }
}

TEST(EngineSteps, KindsBeyondTheTableHaveNoScript) {
  EngineRig rig;
  Tx(99, "CMD", 5).StartOn(*rig.engine);
  rig.Run();
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{0});
  EXPECT_EQ(rig.line->Written(), "");
}

TEST(EngineListen, TimeOutAbortsAndEndsOnce) {
  EngineRig rig;
  rig.engine->Listen(5);
  EXPECT_FALSE(rig.engine->IsIdle());
  EXPECT_EQ(rig.engine->intervalMs, 100);
  rig.line->PeerSends("noise", 1000);
  rig.Run();
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{0});
  EXPECT_TRUE(rig.engine->IsIdle());
  EXPECT_EQ(rig.engine->CurrentStep(), Step::kEnd);
  EXPECT_TRUE(rig.line->incoming.empty());  // the base listen step drains the line
}

// ---- Capture files ----

TEST(EngineCapture, ReportUntilSilenceWithLineEndsAsTextFile) {
  TempFolder dir;
  EngineRig rig(0, dir.Path());
  rig.engine->Listen(1);
  rig.Run();
  rig.line->rules.push_back({"U", "REPORT\nLINE\0 2\r\n"s, 300});
  Tx tx(10, "U", 6, 250);
  tx.record.expectedBytes = 1;
  tx.StartOn(*rig.engine);
  const std::int64_t lastDataAt = rig.clock.NowMs() + 3000;
  rig.line->PeerSends("\0MORE\n"s, 3000);
  rig.Run();
  EXPECT_EQ(rig.engine->endResults.back(), 0);
  EXPECT_EQ(rig.line->Written(), "U");
  // Silence of 6 s (60 ticks, counted from the tick that read the last chunk) ends the capture.
  EXPECT_GE(rig.engine->endTimes.back() - lastDataAt, 5900);
  EXPECT_LE(rig.engine->endTimes.back() - lastDataAt, 6000 + 100);
  EXPECT_EQ(TempFolder::Read(dir.File("coma0000.tmp")), "REPORT\r\nLINE 2\r\r\nMORE\r\n");
  EXPECT_EQ(rig.engine->received, "REPORT\nLINE 2\r\nMORE\n");
  EXPECT_EQ(rig.engine->CloseCaptureFile(), dir.File("coma0000.tmp"));
}

TEST(EngineCapture, FileThatCannotBeCreatedEndsWith18AtOnce) {
  TempFolder dir;
  std::vector<std::string> logged;
  DiagnosticSink previous = SetDiagnosticSink([&](std::string_view l) { logged.emplace_back(l); });
  EngineRig rig(0, dir.File("no-such-folder"));
  Tx tx(10, "U", 6, 250);
  tx.StartOn(*rig.engine);
  rig.Run();
  rig.engine->SendAtCapture("AT+CGMM", 4, 0);
  rig.Run();
  SetDiagnosticSink(previous);
  EXPECT_EQ(rig.engine->endResults, (std::vector<int>{Result::kCaptureFileFailed, Result::kCaptureFileFailed}));
  EXPECT_EQ(rig.line->Written(), "");
  EXPECT_EQ(rig.clock.SleptMs(), 0);  // no pauses between open tries
  ASSERT_EQ(rig.engine->notes.size(), 2u);
  EXPECT_NE(rig.engine->notes[0].find("coma0000.tmp"), std::string::npos);
  EXPECT_EQ(rig.engine->LastStatusNote(), rig.engine->notes[1]);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].rfind("COM1: ", 0), 0u);
}

TEST(EngineCapture, AbortRequestDuringCaptureKeepsWhatCame) {
  TempFolder dir;
  EngineRig rig(0, dir.Path());
  rig.engine->Listen(1);
  rig.Run();
  Tx tx(21, "", 6);
  tx.StartOn(*rig.engine);
  rig.line->PeerSends("PART1\n", 100);
  rig.line->PeerSends("LATER\n", 5000);
  while (rig.clock.NowMs() < rig.line->incoming.back().atMs - 3000) rig.Tick();
  EXPECT_EQ(rig.engine->RequestAbort(), 1);
  rig.line->PeerSends("TAIL");
  rig.Run();
  EXPECT_EQ(rig.engine->endResults.back(), Result::kAborted);
  EXPECT_EQ(TempFolder::Read(dir.File("coma0000.tmp")), "PART1\r\nTAIL");
}

// With acknowledgement modes the request is honoured: mode 2 stops at the next tick, mode 1
// leaves it to the protocol (here: the send runs out), and both end with 5.
TEST(EngineAbort, RequestWithAcknowledgementModes) {
  for (int hexAckMode : {2, 1}) {
    EngineRig rig;
    rig.engine->Listen(1);
    rig.Run();
    Tx tx(5, "ABCDEF", 5, 250);
    tx.record.hexAckMode = static_cast<std::uint8_t>(hexAckMode);
    tx.StartOn(*rig.engine);
    rig.Tick();
    EXPECT_EQ(rig.engine->RequestAbort(), 1);
    rig.Run();
    EXPECT_EQ(rig.engine->endResults.back(), Result::kAborted);
    // Mode 2 stops at once: only the character whose pause ended in the first tick went out.
    EXPECT_EQ(rig.line->Written(), hexAckMode == 2 ? "A" : "ABCDEF") << hexAckMode;
  }
}

TEST(EngineCapture, KeptCaptureFilesCollectBothTransactions) {
  TempFolder dir;
  EngineRig rig(0, dir.Path());
  Tx first(21, "", 1);
  first.StartOn(*rig.engine);
  rig.line->PeerSends("ONE\n");
  rig.Tick();
  // The next transaction starts before the first one finished, keeping its files.
  Tx second(21, "", 1);
  second.record.keepCaptureFiles = 1;
  second.StartOn(*rig.engine);
  rig.line->PeerSends("TWO\n");
  rig.Run();
  EXPECT_EQ(TempFolder::Read(dir.File("coma0000.tmp")), "ONE\r\nTWO\r\n");
}

TEST(EngineCapture, BinaryKindsMakeBothFilesAfresh) {
  TempFolder dir;
  EngineRig rig(3, dir.Path());
  rig.engine->OpenPort(11, 9600, 0, 0, 1);
  for (const char* name : {"coma1100.tmp", "comn1100.tmp"}) {
    std::FILE* f = std::fopen(dir.File(name).c_str(), "w");
    std::fputs("old", f);
    std::fclose(f);
  }
  Tx(12, "X", 5).StartOn(*rig.engine);  // the block family is not carried: the files are still made
  rig.Run();
  EXPECT_EQ(TempFolder::Read(dir.File("coma1100.tmp")), "");
  EXPECT_EQ(TempFolder::Read(dir.File("comn1100.tmp")), "");
}

// ---- Port ----

TEST(EnginePort, OpenResolvesTheComNumberAndSettles) {
  EngineRig rig;
  const std::int64_t before = rig.clock.SleptMs();
  EXPECT_EQ(rig.engine->OpenPort(11, 19200, 0, 0, 0), 0);
  EXPECT_EQ(rig.line->openedDevice, "/dev/fake12");
  EXPECT_EQ(rig.engine->PortName(), "COM12");
  EXPECT_EQ(rig.engine->RecordsCapturePath(), "coma1100.tmp");
  EXPECT_EQ(rig.engine->RawCapturePath(), "comn1100.tmp");
  EXPECT_EQ(rig.line->baud, 19200);
  EXPECT_EQ(rig.line->lineFormat, 0);
  EXPECT_EQ(rig.clock.SleptMs() - before, 200);
}

TEST(EnginePort, ComPortsResolveThroughThePortMapOfTheWorkingFolder) {
  TempFolder dir;
  std::FILE* f = std::fopen(dir.File("comports.map").c_str(), "w");
  std::fputs("COM3=/dev/ttyUSB7\n", f);
  std::fclose(f);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  EngineRig rig;
  rig.env.deviceForCom = nullptr;
  TestEngine engine(0, rig.env);
  engine.OpenPort(2, 9600, 0, 0, 1);
  EXPECT_EQ(rig.line->openedDevice, "/dev/ttyUSB7");
  engine.OpenPort(0, 9600, 0, 0, 1);
  EXPECT_EQ(rig.line->openedDevice, "/dev/ttyS0");
  ASSERT_EQ(chdir(previous), 0);
}

TEST(EnginePort, OpenFailuresPassThrough) {
  for (int code : {SerialOpen::kMissing, SerialOpen::kInUse, SerialOpen::kFailed}) {
    EngineRig rig;
    rig.line->openResult = code;
    EXPECT_EQ(rig.engine->OpenPort(0, 9600, 0, 0, 1), code);
    EXPECT_FALSE(rig.engine->IsPortOpen());
  }
  EngineRig rig;
  rig.line->setLineResult = SerialOpen::kSettingsRefused;
  EXPECT_EQ(rig.engine->OpenPort(0, 9600, 0, 0, 1), SerialOpen::kSettingsRefused);
  EXPECT_TRUE(rig.engine->IsPortOpen());  // a refused setting leaves the port open
}

TEST(EnginePort, DtrPulseWithoutModemLinesKeepsThePauseAndLogsOnce) {
  std::vector<std::string> logged;
  DiagnosticSink previous = SetDiagnosticSink([&](std::string_view l) { logged.emplace_back(l); });
  EngineRig rig;
  rig.line->dtrResult = DtrResult::kNoModemLines;
  const std::int64_t before = rig.clock.SleptMs();
  EXPECT_EQ(rig.engine->PulseDtr(), 0);
  EXPECT_EQ(rig.engine->PulseDtr(), 0);
  SetDiagnosticSink(previous);
  EXPECT_EQ(rig.clock.SleptMs() - before, 2 * 250);
  EXPECT_EQ(logged.size(), 1u);

  EngineRig real;
  EXPECT_EQ(real.engine->PulseDtr(), 0);
  EXPECT_EQ(real.line->dtrChanges, (std::vector<bool>{false, true}));
  real.line->dtrResult = DtrResult::kFailed;
  EXPECT_EQ(real.engine->PulseDtr(), SerialOpen::kSettingsRefused);
}

TEST(EnginePort, ProgressCellsForBytesSent) {
  EngineRig rig;
  Tx tx(5, "ABCD", 5);
  tx.record.expectedBytes = 4;
  tx.StartOn(*rig.engine);
  rig.Run();
  EXPECT_EQ(rig.engine->progressCells, 4);
  EXPECT_EQ(rig.engine->progress, (std::vector<int>{1, 1, 1, 1}));
}

}  // namespace
}  // namespace korv::test
