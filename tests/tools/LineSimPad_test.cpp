// The simulated X.28 PAD, byte for byte: COM on a call, DLE to command mode, CLR and CLR CONF.
#include <gtest/gtest.h>

#include "tools/linesim/LoggerSim.h"
#include "tools/linesim/PadSim.h"

namespace korv::linesim {
namespace {

class LineSimPadCall : public ::testing::Test {
 protected:
  // With PadSettings{500}, COM reaches the program 500 ms after the logger's call at 0.
  explicit LineSimPadCall(Faults faults = Faults{}) : logger_(Logger(), 0), pad_(PadSettings{500}, faults) {
    pad_.AttachLogger(&logger_);
  }
  static LoggerSettings Logger() {
    LoggerSettings s;
    s.firstCallMs = 0;
    s.announceDelayMs = 1000;
    // A chunk size of 0 sends the whole report in one piece.
    s.chunkBytes = 0;
    s.report = "LINE\r\n";
    return s;
  }
  std::string At(Millis t, const std::string& bytes = "") {
    if (!bytes.empty()) pad_.OnDteBytes(bytes, t);
    logger_.Poll(t);
    pad_.Poll(t);
    return pad_.TakeDue(t);
  }
  void Connect() {
    ASSERT_EQ(At(0), "");
    ASSERT_EQ(At(499), "");
    ASSERT_EQ(At(500), "\r\nCOM\r\n");
    // 500 for COM plus the 1000 ms announce delay gives RU at 1500.
    ASSERT_EQ(At(1500), "RU");
  }

  LoggerSim logger_;
  PadSim pad_;
};

TEST_F(LineSimPadCall, IncomingCallThenTheProgramClears) {
  Connect();
  EXPECT_EQ(At(1600, "U"), "LINE\r\n");
  // DLE gives the "*" prompt and keeps the call up in command mode.
  EXPECT_EQ(At(2000, std::string(1, PadSim::kDle)), "\r\n*\r\n");
  EXPECT_EQ(pad_.GetMode(), PadSim::Mode::CallCommand);
  EXPECT_EQ(At(3000, "CLR\r"), "\r\nCLR CONF\r\n");
  EXPECT_EQ(pad_.GetMode(), PadSim::Mode::Idle);
  EXPECT_EQ(logger_.CallsDone(), 1);
  // CLR ends the call, and the logger counts it as done.
  EXPECT_EQ(logger_.Received(), "U");  // the DLE and the command are the PAD's, not the logger's
}

TEST_F(LineSimPadCall, EmptyLineResumesTheCall) {
  Connect();
  At(1600, std::string(1, PadSim::kDle));
  // An empty line leaves command mode without any reply.
  EXPECT_EQ(At(1700, "\r"), "");
  EXPECT_EQ(pad_.GetMode(), PadSim::Mode::Data);
}

TEST_F(LineSimPadCall, CommandsAreReadAsSevenBitCharacters) {
  Connect();
  At(1600, std::string(1, PadSim::kDle));
  // 7 bits even parity puts the top bit on 'C' and 'R'.
  EXPECT_EQ(At(1700, "\xC3L\xD2\r"), "\r\nCLR CONF\r\n");
}

TEST_F(LineSimPadCall, LoggerHangingUpIsAClearIndication) {
  Connect();
  EXPECT_EQ(At(1600, "U"), "LINE\r\n");
  // With no linger set, the logger gives up 60000 ms after sending the report, and the PAD reports
  // a clear.
  EXPECT_EQ(At(1600 + 60000), "\r\nCLR DTE 00\r\n");  // the logger stopped waiting
  EXPECT_EQ(pad_.GetMode(), PadSim::Mode::Idle);
}

TEST(LineSimPad, EarlyHangUpDeliversWhatWasSentThenClears) {
  LoggerSettings s;
  s.firstCallMs = 0;
  s.announceDelayMs = 0;
  s.report = "0123456789";
  s.hangUpAfterBytes = 4;
  LoggerSim logger(s, 0);
  // With PadSettings{0} and no announce delay, COM and RU come at once. After the answer at 20,
  // only four report bytes pass before the clear.
  PadSim pad(PadSettings{0}, Faults{});
  pad.AttachLogger(&logger);
  std::string seen;
  for (Millis t = 0; t < 50; t += 10) {
    if (t == 20) pad.OnDteBytes("U", t);
    logger.Poll(t);
    pad.Poll(t);
    seen += pad.TakeDue(t);
  }
  EXPECT_EQ(seen, "\r\nCOM\r\nRU0123\r\nCLR DTE 00\r\n");
}

TEST(LineSimPad, CommandModeWithoutACall) {
  PadSim pad(PadSettings{}, Faults{});
  struct Case {
    const char* sent;
    const char* expected;
  } cases[] = {
      {"SET 3:34,4:10,1:1\r", ""},
      {"SET 3:2\r", ""},
      {"PAR?\r", "\r\nPAR 1:1,3:2,4:10\r\n"},
      {"SET 3\r", "\r\nERR\r\n"},
      {"CLR\r", "\r\nERR\r\n"},
      {"STAT\r", "\r\nFREE\r\n"},
      {"0123\r", "\r\nCLR NP 13\r\n"},
      {"\x10", "\r\n*\r\n"},
      {"HELLO\r", "\r\nERR\r\n"},
  };
  Millis t = 0;
  for (const Case& c : cases) {
    // Each command gets its own time, so TakeDue returns only that command's reply.
    pad.OnDteBytes(c.sent, ++t);
    EXPECT_EQ(pad.TakeDue(t), c.expected) << c.sent;
  }
  EXPECT_EQ(pad.Parameter(3), 2);
}

TEST(LineSimPad, FaultSwitches) {
  Faults refusing;
  refusing.errorReplies = true;
  PadSim errors(PadSettings{}, refusing);
  errors.OnDteBytes("CLR\r", 0);
  EXPECT_EQ(errors.TakeDue(0), "\r\nERR\r\n");

  Faults silent;
  silent.silent = true;
  PadSim quiet(PadSettings{}, silent);
  // When silent, neither STAT nor DLE produce any reply.
  quiet.OnDteBytes("STAT\r\x10", 0);
  EXPECT_EQ(quiet.TakeDue(0), "");
}

}  // namespace
}  // namespace korv::linesim
