// The modem, GSM and PAD command builders and the reply steps on a fake line and a fake clock:
// the exact bytes, their pacing and time-outs, and every reply the parsers judge.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comms/support/SessionRig.h"

namespace korv::test {
namespace {

using namespace std::string_literals;

// Each row drives one builder on a fresh engine of device type 0: `start` makes the single call,
// `written` is every byte the line must hold once the run ends, and `timeoutTicks` is what
// `StepTimeoutTicks` reports just after the call.
struct BuilderCase {
  const char* name;
  std::function<void(DialogueEngine&)> start;
  std::string written;
  int timeoutTicks;
};

// Details the rows pin down: only 1 turns auto-answer on, and 2 writes S0=0 like 0.
// `SmsSetFormat(1)` selects PDU as CMGF=0. In `Dial`, the fourth argument 0 strips a leading
// prefix and 1 keeps or adds it. The dial timeouts follow the wait, 45 giving 550 and 30 giving
// 400. The character '7' picks the long PAD profile, while the number 1 gives "SET 3:2". A
// carriage return follows a PAD set only in CR mode, never a tab or the NUL block. `Wait` writes
// nothing.
const std::vector<BuilderCase> kBuilders = {
    {"ModemReset", [](DialogueEngine& e) { e.ModemReset(); }, "ATZ\r", 80},
    {"AutoAnswerOn", [](DialogueEngine& e) { e.ModemSetAutoAnswer(1); }, "ATE0V0S0=1\r", 80},
    {"AutoAnswerOff", [](DialogueEngine& e) { e.ModemSetAutoAnswer(0); }, "ATE0V0S0=0\r", 80},
    {"AutoAnswerOther", [](DialogueEngine& e) { e.ModemSetAutoAnswer(2); }, "ATE0V0S0=0\r", 80},
    {"ModemStore", [](DialogueEngine& e) { e.ModemStore(); }, "AT&W\r", 80},
    {"CarrierWait", [](DialogueEngine& e) { e.ModemSetCarrierWait(45); }, "ATS0=0S7=45V0E0Q0X0\r", 80},
    {"SendAt", [](DialogueEngine& e) { e.ModemSendAt("S2=43S12=25M0"); }, "ATS2=43S12=25M0\r", 80},
    {"HangUp", [](DialogueEngine& e) { e.ModemHangUp(); }, "ATH0\r", 80},
    {"DialPrefixRemoved", [](DialogueEngine& e) { e.Dial("901", "9", false, 0, 5, 45, false); }, "ATDT01\r", 550},
    {"DialPrefixPlaced", [](DialogueEngine& e) { e.Dial("01", "9", true, 1, 5, 45, false); }, "ATDP901\r", 550},
    {"DialPrefixKept", [](DialogueEngine& e) { e.Dial("901", "9", false, 1, 5, 45, false); }, "ATDT901\r", 550},
    {"DialNoPrefix", [](DialogueEngine& e) { e.Dial("01", "", false, 0, 5, 30, false); }, "ATDT01\r", 400},
    {"VerboseOn", [](DialogueEngine& e) { e.ModemVerboseOn(); }, "ATV1\r", 40},
    {"SmsPdu", [](DialogueEngine& e) { e.SmsSetFormat(1); }, "AT+CMGF=0\r", 40},
    {"SmsText", [](DialogueEngine& e) { e.SmsSetFormat(0); }, "AT+CMGF=1\r", 40},
    {"SmsCentre", [](DialogueEngine& e) { e.SmsQueryCentre(); }, "AT+CSCA?\r", 40},
    {"QueryModel", [](DialogueEngine& e) { e.QueryModel(); }, "AT+CGMM\r", 40},
    {"PadText", [](DialogueEngine& e) { e.PadSendText("12345", 9); }, "12345\r", 90},
    {"PadDle", [](DialogueEngine& e) { e.PadSendDle(); }, "\x10", 20},
    {"PadClear", [](DialogueEngine& e) { e.PadClear(); }, "CLR\r", 80},
    {"PadSetProfile7", [](DialogueEngine& e) { e.PadSetParameters('7'); }, "SET 3:34,4:10,1:1", 80},
    {"PadSetOther", [](DialogueEngine& e) { e.PadSetParameters(1); }, "SET 3:2", 80},
    {"PadSetInCrMode", [](DialogueEngine& e) { e.SetCrMode(1); e.PadSetParameters(1); }, "SET 3:2\r", 80},
    {"TabNeverGetsCr", [](DialogueEngine& e) { e.SetCrMode(1); e.SendTab(); }, "\t", 50},
    {"HangUpText", [](DialogueEngine& e) { e.SendHangUpText(); }, "BYEBYE-BYE", 20},
    {"NulBlock", [](DialogueEngine& e) { e.SetCrMode(1); e.SendNulBlock(); }, std::string(128, '\0'), 50},
    {"Wait", [](DialogueEngine& e) { e.Wait(2500); }, "", 50},
};

// Value-parameterised fixture; each row of the table becomes one test named after its `name`.
class Builders : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(Builders, BytesAndTimeout) {
  SessionRig rig;
  DialogueEngine& e = rig.MakeEngine(0);
  // A modem says OK to every line, as a digit and as a word (the captured replies need the word).
  rig.Line(0)->rules.push_back({"\r", "0\r\r\nOK\r\n", 50, -1});
  // The builder runs before the time-out is read, because `StepTimeoutTicks` describes the step
  // the builder has just started.
  GetParam().start(e);
  EXPECT_EQ(e.StepTimeoutTicks(), GetParam().timeoutTicks);
  // `Run` advances the fake clock for at most 60 s of simulated time, long enough for every step
  // in the table to end.
  rig.Run(60'000);
  EXPECT_EQ(rig.Line(0)->Written(), GetParam().written);
  // Every builder, PAD ones and the bare wait included, must end its step with result 0 under the
  // always-OK modem.
  ASSERT_FALSE(e.tick.endResults.empty());
  EXPECT_EQ(e.tick.endResults.back(), 0);
}

INSTANTIATE_TEST_SUITE_P(Dialogue, Builders, ::testing::ValuesIn(kBuilders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DialogueTimes, PacingDelaysAndCallStart) {
  {  // a long dial wait adds 4 s after the reply; the start time is kept for the wait rule
    SessionRig rig;
    DialogueEngine& e = rig.MakeEngine(0);
    rig.Line(0)->rules.push_back({"ATDT01\r", "1\r", 100});
    // The fifth argument 777 is the call start that `CallStart` returns. The final `true` asks for
    // the longer wait after the reply.
    e.Dial("01", "", false, 0, 777, 45, true);
    EXPECT_EQ(e.CallStart(), 777);
    // The extra wait is 4000 ms.
    EXPECT_EQ(e.StepDelay(3), 4000);
    const std::int64_t took = rig.Run(60'000);
    // At least 100 ms for the CONNECT reply's rule plus the 4000 ms added after it.
    EXPECT_GE(took, 4100);
    EXPECT_EQ(e.tick.endResults, std::vector<int>{0});
  }
  {  // "BYEBYE-BYE": 1.5 s first, then 250 ms between characters, and no tick waits for them
    SessionRig rig;
    DialogueEngine& e = rig.MakeEngine(0);
    const std::int64_t start = rig.clock.NowMs();
    e.SendHangUpText();
    rig.Run(60'000);
    const auto& sent = rig.Line(0)->sent;
    // Ten chunks, one per character of "BYEBYE-BYE", so each character leaves on its own.
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_GE(sent[0].atMs - start, 1500);
    for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i].atMs - sent[i - 1].atMs, 250) << i;
    EXPECT_EQ(rig.clock.SleptMs(), 0);  // no blocking wait at all
  }
  {  // Wait(0) still waits a millisecond; Wait(n) n milliseconds
    SessionRig rig;
    DialogueEngine& e = rig.MakeEngine(0);
    e.Wait(2500);
    const std::int64_t took = rig.Run(60'000);
    EXPECT_GE(took, 2500);
    // The upper bound allows up to 100 ms past the requested 2500 ms.
    EXPECT_LE(took, 2600);
  }
}

TEST(DialogueTimes, TimeoutsByDeviceType) {
  struct Row {
    // For each device type: the reply, logger-command, modem-command and block time-outs that the
    // engine reports.
    int deviceType, reply, logger, modem, block;
  };
  // Device 8 waits 10 for everything but modem commands, and device 17 waits 40. Devices 0 and 1
  // share 5/5/8/10. The modem-command time-out is 8 in every row.
  for (const Row& r : {Row{8, 10, 10, 8, 10}, Row{17, 40, 40, 8, 40}, Row{1, 5, 5, 8, 10}, Row{0, 5, 5, 8, 10}}) {
    SessionRig rig;
    DialogueEngine& e = rig.MakeEngine(r.deviceType);
    EXPECT_EQ(e.ReplyTimeout(), r.reply) << r.deviceType;
    EXPECT_EQ(e.LoggerCommandTimeout(), r.logger) << r.deviceType;
    EXPECT_EQ(e.ModemCommandTimeout(), r.modem) << r.deviceType;
    EXPECT_EQ(e.BlockTimeout(), r.block) << r.deviceType;
  }
}

TEST(DialogueDirect, SendAtAndResetOnClose) {
  SessionRig rig;
  DialogueEngine& e = rig.MakeEngine(0);
  // `SendAT` writes at once, with no step and no tick needed.
  e.SendAT();
  EXPECT_EQ(rig.Line(0)->Written(), "AT\r");
  const std::int64_t before = rig.clock.NowMs();
  // The reset blocks on the fake clock. It writes "ATZ\r" one character per chunk, 10 ms apart,
  // and then waits 1 s, so it adds four chunks after the earlier "AT\r" chunk.
  e.ResetModemOnClose();
  const auto& sent = rig.Line(0)->sent;
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(rig.Line(0)->Written(), "AT\rATZ\r");
  // The gaps are checked between the four reset chunks only. Chunk 0 is the earlier `SendAT`
  // write.
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(sent[i].atMs - sent[i - 1].atMs, 10);
  // Four characters at 10 ms each plus the 1000 ms settle: 1040 ms.
  EXPECT_EQ(rig.clock.NowMs() - before, 4 * 10 + 1000);
  e.ResetModemOnClose();  // once per engine
  EXPECT_EQ(rig.Line(0)->Written(), "AT\rATZ\r");
}

// ---- modem replies ----

struct ModemReplyCase {
  // `command` is given without its carriage return. `reply` is what the fake modem sends once, 100
  // ms after that command. `result` is the engine's single end result.
  const char* name;
  std::string command;
  std::string reply;
  int result;
};

// Numeric codes 0 and 1 succeed, 2 is a ring, 3 and 6–8 are no carrier, and 4 is an error. Code 5
// is not recognised, so it is treated like silence. An echoed command ahead of the reply is
// skipped. After ATH0, any reply counts as success, NO CARRIER and numeric 3 included.
const std::vector<ModemReplyCase> kModemReplies = {
    {"NumericOk", "ATZ", "0\r", 0},
    {"EchoThenNumericOk", "ATE0V0S0=1", "ATE0V0S0=1\r0\r", 0},
    {"VerboseOk", "ATZ", "\r\nOK\r\n", 0},
    {"NumericConnect", "ATDT1", "1\r", 0},
    {"VerboseConnect", "ATDT1", "\r\nCONNECT 9600\r\n", 0},
    {"NumericRing", "ATZ", "2\r", Result::kRing},
    {"VerboseRing", "ATZ", "\r\nRING\r\n", Result::kRing},
    {"NumericNoCarrier", "ATDT1", "3\r", Result::kNoCarrier},
    {"VerboseNoCarrier", "ATDT1", "\r\nNO CARRIER\r\n", Result::kNoCarrier},
    {"NumericError", "ATZ", "4\r", Result::kModemError},
    {"VerboseError", "ATZ", "\r\nERROR\r\n", Result::kModemError},
    {"Numeric6", "ATDT1", "6\r", Result::kNoCarrier},
    {"Numeric7", "ATDT1", "7\r", Result::kNoCarrier},
    {"Numeric8", "ATDT1", "8\r", Result::kNoCarrier},
    {"Numeric5NotAccepted", "ATZ", "5\r", Result::kNoModemReply},
    {"Silent", "ATZ", "", Result::kNoModemReply},
    {"HangUpVerboseOk", "ATH0", "\r\nOK\r\n", 0},
    {"HangUpNoCarrierIsOk", "ATH0", "\r\nNO CARRIER\r\n", 0},
    {"HangUpAnyNumericIsOk", "ATH0", "3\r", 0},
};

class ModemReplies : public ::testing::TestWithParam<ModemReplyCase> {};

TEST_P(ModemReplies, Result) {
  const ModemReplyCase& c = GetParam();
  SessionRig rig;
  DialogueEngine& e = rig.MakeEngine(0);
  // Silent cases add no rule, so the command times out.
  if (!c.reply.empty()) rig.Line(0)->rules.push_back({c.command + "\r", c.reply, 100, 1});
  e.SendModemCommand(c.command, 8, 0);
  rig.Run(60'000);
  ASSERT_EQ(e.tick.endResults.size(), 1u);
  EXPECT_EQ(e.tick.endResults[0], c.result);
  // The no-reply count rises only for a command that got no recognised reply.
  EXPECT_EQ(e.GetModemNoReplyCount(), c.result == Result::kNoModemReply ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Dialogue, ModemReplies, ::testing::ValuesIn(kModemReplies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DialogueReplies, ModemReplyInPiecesAndNoReplyCountCleared) {
  SessionRig rig;
  DialogueEngine& e = rig.MakeEngine(0);
  // With no rules the first reset goes unanswered and the count becomes 1.
  e.ModemReset();
  rig.Run(60'000);
  EXPECT_EQ(e.GetModemNoReplyCount(), 1);
  // Both rules answer the same "ATZ\r", 100 ms and 300 ms after it, so the reply "NO CARRIER"
  // arrives split across two reads and the parser must join them.
  rig.Line(0)->rules.push_back({"ATZ\r", "\r\nNO ", 100});
  rig.Line(0)->rules.push_back({"ATZ\r", "CARRIER\r\n", 300});
  e.ModemReset();
  rig.Run(60'000);
  EXPECT_EQ(e.tick.endResults.back(), Result::kNoCarrier);
  // One answered command sets the count back to 0; it does not count down.
  EXPECT_EQ(e.GetModemNoReplyCount(), 0);
}

// ---- PAD replies ----

struct PadReplyCase {
  const char* name;
  // `pieces` are sent by the peer one after another, 200 ms apart.
  std::vector<std::string> pieces;
  int result;
};

// COM, CLR CONF and the "*" prompt succeed, and ERR is a PAD error. CLR with a text and a cause
// from 0 to 255 yields `kPadClearBase` plus the cause. A cause of 256, or a text with no cause, is
// a PAD error. A bare "CLR" succeeds. A line may end in "\n" alone. Bytes with the eighth bit set
// still parse once masked to seven bits. Unknown lines are skipped. Silence leaves 0, unlike a
// silent modem.
const std::vector<PadReplyCase> kPadReplies = {
    {"Com", {"\r\nCOM\r\n"}, 0},
    {"ClearConfirmed", {"\r\nCLR CONF\r\n"}, 0},
    {"Error", {"\r\nERR\r\n"}, Result::kPadError},
    {"ClearCause05", {"\r\nCLR NP 05\r\n"}, Result::kPadClearBase + 5},
    {"ClearCause00", {"\r\nCLR DTE 00\r\n"}, Result::kPadClearBase + 0},
    {"ClearCause255", {"CLR OCC 255\r"}, Result::kPadClearBase + 255},
    {"ClearCauseTooBig", {"CLR OCC 256\r"}, Result::kPadError},
    {"ClearWithoutCause", {"CLR DTE\r"}, Result::kPadError},
    {"ClearWithoutSpace", {"CLR\r"}, 0},
    {"Prompt", {"\r\n*\r\n"}, 0},
    {"LineInPieces", {"\r\nCL", "R N", "P 13\n"}, Result::kPadClearBase + 13},
    {"SevenBitMask", {"\xC3\xCF\xCD\r"}, 0},
    {"OtherLineThenCom", {"\r\nHELLO\r\n", "COM\r\n"}, 0},
    {"NoReplyKeepsZero", {}, 0},
};

class PadReplies : public ::testing::TestWithParam<PadReplyCase> {};

TEST_P(PadReplies, Result) {
  SessionRig rig;
  // Device type 8 is a PAD line.
  DialogueEngine& e = rig.MakeEngine(8);
  e.PadClear();
  int at = 900;
  // The pieces arrive at 1100, 1300, 1500 ms… after the start.
  for (const std::string& p : GetParam().pieces) rig.Line(0)->PeerSends(p, at += 200);
  rig.Run(60'000);
  // The engine writes only the clear command, whatever the PAD replies.
  EXPECT_EQ(rig.Line(0)->Written(), "CLR\r");
  ASSERT_EQ(e.tick.endResults.size(), 1u);
  EXPECT_EQ(e.tick.endResults[0], GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Dialogue, PadReplies, ::testing::ValuesIn(kPadReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- captured AT replies and signal quality ----

TEST(DialogueReplies, CapturedAtReplyWrittenAsItCame) {
  struct Row {
    std::vector<std::string> pieces;
    int result;
  };
  // The query's echo and the quoted centre number, as a modem in verbose mode returns them.
  const std::string centre = "AT+CSCA?\r\r\n+CSCA: \"+447700900123\",145\r\n";
  // The rows cover: the whole reply then OK; the same bytes cut mid-line with OK split in two; a
  // bare ERROR; and a bare NO CARRIER.
  for (const Row& r : {Row{{centre, "\r\nOK\r\n"}, 0}, Row{{centre.substr(0, 9), centre.substr(9) + "\r\nO", "K\r\n"}, 0},
                       Row{{"\r\nERROR\r\n"}, Result::kModemError}, Row{{"\r\nNO CARRIER\r\n"}, Result::kNoCarrier}}) {
    SessionRig rig;
    DialogueEngine& e = rig.MakeEngine(9);
    e.SmsQueryCentre();
    int at = 100;
    std::string all;
    for (const std::string& p : r.pieces) {
      // Pieces arrive at 400, 700 and 1000 ms.
      rig.Line(0)->PeerSends(p, at += 300);
      all += p;
    }
    rig.Run(60'000);
    ASSERT_EQ(e.tick.endResults.size(), 1u);
    EXPECT_EQ(e.tick.endResults[0], r.result);
    // The capture file holds exactly the bytes received, in order and unchanged, whatever the
    // result.
    EXPECT_EQ(TempFolder::Read(rig.folder.File("coma0000.tmp")), all);
  }
}

TEST(DialogueReplies, SignalQualityTakesTheRestHalfASecondLater) {
  SessionRig rig;
  DialogueEngine& e = rig.MakeEngine(9);
  TransactionKindRecord kind;
  // Kind 17 is the transaction kind whose reply the engine takes in full, including the part that
  // arrives about half a second later.
  kind.kind = 17;
  TransactionRecord t;
  const std::string cmd = "AT+CSQ\r";
  // The record only points at `cmd`'s bytes, so `cmd` must outlive the transaction; here it stays
  // in scope until the run ends.
  t.command = reinterpret_cast<const std::uint8_t*>(cmd.data());
  t.commandLength = static_cast<int>(cmd.size());
  t.kind = &kind;
  t.stepTimeoutSeconds = 4;
  // The reply comes in three pieces at 1200, 1400 and 1700 ms, the first split inside "+CSQ".
  rig.Line(0)->PeerSends("\r\n+CS", 1200);
  rig.Line(0)->PeerSends("Q: 21,0\r\n", 1400);
  rig.Line(0)->PeerSends("\r\nOK\r\n", 1700);
  e.StartTransaction(t);
  rig.Run(60'000);
  ASSERT_EQ(e.tick.endResults.size(), 1u);
  EXPECT_EQ(e.tick.endResults[0], 0);
  // In this capture each "\r\n" received is stored as "\r\r\n".
  EXPECT_EQ(TempFolder::Read(rig.folder.File("coma0000.tmp")), "\r\r\n+CSQ: 21,0\r\r\n\r\r\nOK\r\r\n");
  // The later piece is collected by ticks, not by a blocking sleep.
  EXPECT_EQ(rig.clock.SleptMs(), 0);
}

}  // namespace
}  // namespace korv::test
