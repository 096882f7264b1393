// The simulated Hayes and GSM modems, byte for byte, on an injected clock.
#include <gtest/gtest.h>

#include "tools/linesim/GsmSim.h"
#include "tools/linesim/LoggerSim.h"
#include "tools/linesim/ModemSim.h"

namespace korv::linesim {
namespace {

// Feeds bytes at a time and returns what the modem has due by then.
template <typename Device>
std::string Say(Device& device, const std::string& bytes, Millis at) {
  device.OnDteBytes(bytes, at);
  device.Poll(at);
  return device.TakeDue(at);
}

struct Exchange {
  const char* sent;
  const char* expected;
};

void Converse(ModemSim& modem, const std::vector<Exchange>& script) {
  Millis t = 0;
  for (const Exchange& e : script) {
    t += 10;
    EXPECT_EQ(Say(modem, e.sent, t), e.expected) << "after " << e.sent;
  }
}

TEST(LineSimModem, CommandsAndResultCodesByteForByte) {
  ModemSim modem(ModemSettings{}, Faults{});
  Converse(modem, {
      {"ATZ\r", "ATZ\r\r\nOK\r\n"},                  // factory: echo on, verbal codes
      {"ATE0V0S0=1\r", "ATE0V0S0=1\r0\r"},           // echoed with the old E1, answered in V0
      {"ATH0\r", "0\r"},
      {"AT&W\r", "0\r"},
      {"ATS0?\r", "001\r\n0\r"},                     // numeric information text
      {"ATE2\r", "4\r"},                             // out of range
      {"ATY\r", "4\r"},                              // unknown command
      {"ATS0=0S7=30V0E0Q0X0\r", "0\r"},              // the carrier-wait command
      {"ATV1\r", "\r\nOK\r\n"},
      {"ATS7?\r", "\r\n030\r\n\r\nOK\r\n"},
      {"ATZ\r", "0\r"},                              // back to the stored E0 V0 S0=1
      {"at\r", "0\r"},
      {"xyzAT\r", "0\r"},                            // bytes before "AT" are not a command
      {"ATDT0123\r", "3\r"},                         // nobody to dial
      {"ATQ1\r", ""},                                // quiet: no codes at all
  });
  EXPECT_EQ(modem.Register(0), 1);
  EXPECT_TRUE(modem.Profile().quiet);
}

TEST(LineSimModem, RepeatBackspaceAndFactoryReset) {
  ModemSim modem(ModemSettings{}, Faults{});
  Converse(modem, {
      {"ATE0\r", "ATE0\r\r\nOK\r\n"},
      {"ATS7=9X\b\r", "\r\nOK\r\n"},                // backspace removes the X
      {"A/", "\r\nOK\r\n"},                          // repeats without a CR
      {"AT&F\r", "\r\nOK\r\n"},
      {"AT\r", "AT\r\r\nOK\r\n"},                    // the factory profile echoes again
  });
  EXPECT_EQ(modem.Register(7), 50);
}

TEST(LineSimModem, FaultSwitches) {
  Faults silent;
  silent.silent = true;
  ModemSim quiet(ModemSettings{}, silent);
  EXPECT_EQ(Say(quiet, "ATZ\r", 0), "");

  Faults refusing;
  refusing.errorReplies = true;
  ModemSim errors(ModemSettings{}, refusing);
  EXPECT_EQ(Say(errors, "ATE0\r", 0), "ATE0\r\r\nERROR\r\n");
  EXPECT_TRUE(errors.Profile().echo);  // refused, so nothing changed

  Faults slow;
  slow.replyDelayMs = 700;
  ModemSim late(ModemSettings{}, slow);
  EXPECT_EQ(Say(late, "ATZ\r", 100), "ATZ\r");  // the echo is at once
  EXPECT_EQ(late.TakeDue(799), "");
  EXPECT_EQ(late.TakeDue(800), "\r\nOK\r\n");
}

class LineSimModemCall : public ::testing::Test {
 protected:
  LineSimModemCall() : logger_(LoggerOptions(), 0), modem_(Settings(), Faults{}) {
    modem_.AttachLogger(&logger_);
  }

  static LoggerSettings LoggerOptions() {
    LoggerSettings s;
    s.firstCallMs = 100;
    s.announceDelayMs = 1000;
    s.report = "REPORT\r\n";
    s.chunkBytes = 0;
    s.lingerMs = 100000;
    return s;
  }
  static ModemSettings Settings() {
    ModemSettings s;
    s.ringPeriodMs = 6000;
    s.handshakeMs = 2000;
    return s;
  }
  std::string At(Millis t, const std::string& bytes = "") {
    if (!bytes.empty()) modem_.OnDteBytes(bytes, t);
    logger_.Poll(t);
    modem_.Poll(t);
    return modem_.TakeDue(t);
  }
  // Brings the modem to a connected call with the report sent, the program having answered "U".
  void ConnectAndReport() {
    At(0, "ATE0V0S0=1\r");
    ASSERT_EQ(At(100), "2\r");
    ASSERT_EQ(At(2099), "");
    ASSERT_EQ(At(2100), "1\r");
    ASSERT_EQ(At(3100), "RU");
    ASSERT_EQ(At(3300, "U"), "REPORT\r\n");
  }

  LoggerSim logger_;
  ModemSim modem_;
};

TEST_F(LineSimModemCall, RingsConnectsAndCarriesTheLoggersCall) {
  EXPECT_EQ(At(0, "ATV1\r"), "ATV1\r\r\nOK\r\n");
  EXPECT_EQ(At(100), "\r\nRING\r\n");  // S0=0: rings but does not answer
  EXPECT_EQ(At(6100), "\r\nRING\r\n");
  EXPECT_EQ(modem_.Register(1), 2);
  EXPECT_EQ(At(6200, "ATA\r"), "ATA\r");
  EXPECT_EQ(At(8200), "\r\nCONNECT 9600\r\n");  // X4: with the speed
  EXPECT_EQ(At(9200), "RU");
  EXPECT_EQ(modem_.GetMode(), ModemSim::Mode::Online);
}

TEST_F(LineSimModemCall, EscapeThenHangUpEndsTheCall) {
  ConnectAndReport();
  // The program's escape: 1.5 s quiet, "+++" 400 ms apart, 1.5 s quiet.
  EXPECT_EQ(At(4800, "+"), "");
  EXPECT_EQ(At(5200, "+"), "");
  EXPECT_EQ(At(5600, "+"), "");
  EXPECT_EQ(At(6599), "");
  EXPECT_EQ(At(6600), "0\r");
  EXPECT_EQ(modem_.GetMode(), ModemSim::Mode::OnlineCommand);
  EXPECT_EQ(At(7100, "ATH0\r"), "0\r");
  EXPECT_EQ(modem_.GetMode(), ModemSim::Mode::Command);
  EXPECT_EQ(logger_.CallsDone(), 1);
  EXPECT_EQ(logger_.Received(), "U+++");
}

TEST_F(LineSimModemCall, OnlineCommandModeReturnsOnline) {
  ConnectAndReport();
  At(4300, "+++");
  EXPECT_EQ(At(5300), "0\r");
  EXPECT_EQ(At(5400, "ATO\r"), "1\r");
  EXPECT_EQ(modem_.GetMode(), ModemSim::Mode::Online);
}

TEST_F(LineSimModemCall, LoggerHangingUpGivesNoCarrier) {
  ConnectAndReport();
  // The logger lingers for the receiver to hang up; make it give up by its own clock.
  EXPECT_EQ(At(3300 + 100000), "3\r");
  EXPECT_EQ(modem_.GetMode(), ModemSim::Mode::Command);
}

struct EscapeCase {
  const char* name;
  Millis quietBefore;  // from the last data byte to the first '+'
  Millis between;      // between the '+' characters
  int pluses;
  bool escapes;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class LineSimModemEscape : public LineSimModemCall, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(LineSimModemEscape, GuardTimes) {
  const EscapeCase& c = GetParam();
  ConnectAndReport();  // the last data byte ("U") came at 3300
  Millis t = 3300 + c.quietBefore;
  std::string seen;
  for (int i = 0; i < c.pluses; ++i, t += c.between) seen += At(t, "+");
  t -= c.between;
  seen += At(t + 999);
  EXPECT_EQ(seen, "") << "no reply inside the guard time after the last '+'";
  seen += At(t + 1000);
  EXPECT_EQ(seen, c.escapes ? "0\r" : "");
  EXPECT_EQ(modem_.GetMode(), c.escapes ? ModemSim::Mode::OnlineCommand : ModemSim::Mode::Online);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSimModemEscape,
    ::testing::Values(EscapeCase{"ProgramPacing", 1500, 400, 3, true},
                      EscapeCase{"FastEscape", 1500, 0, 3, true},
                      EscapeCase{"ExactGuardBefore", 1000, 0, 3, true},
                      EscapeCase{"TooLittleQuietBefore", 999, 0, 3, false},
                      EscapeCase{"TooSlowBetween", 1500, 1000, 3, false},
                      EscapeCase{"TwoPluses", 1500, 100, 2, false},
                      EscapeCase{"FourPluses", 1500, 100, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineSimModemCall, DataAfterThePlusesCancelsTheEscape) {
  ConnectAndReport();
  At(5000, "+++");
  At(5500, "x");
  EXPECT_EQ(At(7000), "");
  EXPECT_EQ(modem_.GetMode(), ModemSim::Mode::Online);
}

TEST_F(LineSimModemCall, NoGuardTimeEscapesAtOnce) {
  ConnectAndReport();
  At(4400, "+++");  // S12 can only be changed in command mode, so escape first
  ASSERT_EQ(At(5400), "0\r");
  ASSERT_EQ(At(5500, "ATS12=0O\r"), "1\r");
  EXPECT_EQ(At(5510, "x+++"), "0\r");
}

TEST(LineSimGsm, SmsCommandsByteForByte) {
  GsmSim gsm(ModemSettings{}, GsmSettings{}, Faults{});
  Converse(gsm, {
      {"ATV1\r", "ATV1\r\r\nOK\r\n"},
      {"AT+CSCA?\r", "AT+CSCA?\r\r\n+CSCA: \"+447700900123\",145\r\n\r\nOK\r\n"},
      {"AT+CMGF=1\r", "AT+CMGF=1\r\r\nOK\r\n"},
      {"AT+CMGF?\r", "AT+CMGF?\r\r\n+CMGF: 1\r\n\r\nOK\r\n"},
      {"AT+CMGF=0\r", "AT+CMGF=0\r\r\nOK\r\n"},
      {"AT+CSCA=\"0170 11\",129\r", "AT+CSCA=\"0170 11\",129\r\r\nOK\r\n"},
      {"ATE0V0\r", "ATE0V0\r0\r"},
      {"AT+CSCA?\r", "+CSCA: \"0170 11\",129\r\n0\r"},
      {"AT+CGMM;+CSQ\r", "LINESIM GSM\r\n+CSQ: 21,0\r\n0\r"},
      {"AT+CXYZ\r", "4\r"},
      {"AT&W\r", "0\r"},
  });
  EXPECT_EQ(gsm.MessageFormat(), 0);
  EXPECT_EQ(gsm.SmscNumber(), "0170 11");
}

TEST(LineSimGsm, PlainModemRefusesExtendedCommands) {
  ModemSim modem(ModemSettings{}, Faults{});
  EXPECT_EQ(Say(modem, "AT+CSCA?\r", 0), "AT+CSCA?\r\r\nERROR\r\n");
}

}  // namespace
}  // namespace korv::linesim
