// Logger identification (a walk over logger types and bauds, each attempt one identification
// command) and baud probing (a walk over bauds until a logger answers '.'). Each attempt is one
// transaction; its end starts the next.
#include <array>
#include <string_view>
#include <vector>

#include "comms/LoggerComms.h"
#include "comms/protocols/LoggerIdent.h"
#include "store/files/ByteIO.h"

namespace korv {

bool CLoggerComms::StartIdentification() {
  identifying_ = true;
  protocol_.attempt = -1;
  protocol_.alternate = false;
  protocol_.loggerType = ident::kFailed;
  SetCommandTimeouts();
  return IdentifyLogger(0);
}

bool CLoggerComms::StartBaudProbing() {
  probing_ = true;
  protocol_.probe = -1;
  return NextBaudProbe(0);
}

bool CLoggerComms::IdentifyLogger(int flag) {
  const int n = ++protocol_.attempt;
  if (deviceType_ == 1 && n == 0) {
    ProbeAt9600();
    return identifying_;
  }
  const auto attempt = ident::AttemptFor(deviceType_, protocol_.alternate, n, baud_, flag != 0);
  protocol_.loggerType = attempt ? attempt->loggerType : ident::kFailed;
  if (!attempt || abortRequested_) {
    EndWalk(identifying_);
    return false;
  }
  const std::vector<std::uint8_t> setup(commands::kSetupRecordSize, 0);
  if (deviceType_ == 1) SetLineSettings(attempt->baud, crMode_, 0, 0);
  if (SendIdentify(protocol_.loggerType, setup, deviceType_ == 1, attempt->delayMs, 0) != 0) EndWalk(identifying_);
  return identifying_;
}

int CLoggerComms::SendIdentify(int loggerType, SetupRecord setup, bool deviceTypeIsOne, int delayMs, int option) {
  const ident::IdentifyCommand c = ident::IdentifyCommandFor(loggerType, deviceTypeIsOne, option);
  BinaryArgs args;
  args.parameter = c.parameter;
  args.pacingMs = c.pacingMs;
  args.flag = c.flag;
  bool started = false;
  switch (c.builder) {
    case ident::Builder::kCommand10: started = SendCommand10(c.letter, 0, {}, c.typeArgument, setup); break;
    case ident::Builder::kCommand20: started = SendCommand20(c.letter, 0, {}, setup); break;
    case ident::Builder::kCommand50: started = SendCommand50(c.letter, {}, setup, delayMs); break;
    case ident::Builder::kCommand40: started = SendCommand40(c.letter, {}, setup, delayMs); break;
    case ident::Builder::kCommand1x: started = SendCommand1x(c.letter, 0, {}, 0, setup); break;
    case ident::Builder::kBinary: started = SendBinaryCommand(c.letter, args, setup); break;
    case ident::Builder::kBinaryB: started = SendBinaryCommandB(c.letter, args, setup); break;
    case ident::Builder::kBinaryC: started = SendBinaryCommandC(c.letter, args, setup); break;
    case ident::Builder::kBinaryD: started = SendBinaryCommandD(c.letter, args, setup); break;
    case ident::Builder::kBinaryE: started = SendBinaryCommandE(c.letter, args, setup); break;
    case ident::Builder::kBinaryF: started = SendBinaryCommandF(c.letter, args, setup); break;
    case ident::Builder::kLineFrame: started = StartBlockCommand(static_cast<std::uint8_t>(c.letter), {}, 0, 0, 1500); break;
    case ident::Builder::kNone: break;
  }
  if (!started) return -1;
  if (identifying_) {
    progressOn_ = true;
    ProgressReset(1);
  }
  return 0;
}

int CLoggerComms::LoggerTypeFromIdent(std::span<const std::uint8_t> record) {
  protocol_.loggerType = ident::LoggerTypeFromIdent(record, protocol_.loggerType);
  return protocol_.loggerType;
}

// The answer of a type that answered: its capture decides the type code. False when the walk
// must go on.
bool CLoggerComms::EvaluateIdentification() {
  int& type = protocol_.loggerType;
  if (type == 1 && deviceType_ == 1 && (baud_ == 1200 || baud_ == 19200)) {
    std::array<std::uint8_t, 74> data{};
    if (ReadHexCapture(data, true) == 0 && ReadU16(data, 64) == 0x1000) type = (data[71] & 0x40) ? 4 : 5;
  } else if (type == 14) {
    std::array<std::uint8_t, 6> data{};
    if (ReadCaptureBytes(data.data(), data.size()) == 0 && data[0] == 0x8A) {
      if (data[1] == 5) type = 14;
      if (data[1] == 6) type = 15;
    }
  } else if (type == 56) {
    std::vector<std::uint8_t> record(426, 0);
    if (ReadBlockCapture(record, true, {}, true) == 0) {
      if (protocol_.alternate && record[0] <= 3) return false;
      LoggerTypeFromIdent(record);
      return true;
    }
    record.assign(384, 0);
    if (ReadBlockCapture(record, true, {}, true) != 0) return false;
    type = record[0] == 9 ? 10 : record[200] == '3' ? 62 : 61;
  }
  return true;
}

void CLoggerComms::EndIdentifyTransaction() {
  int& type = protocol_.loggerType;
  if (type == 66 || type == 11) type = 56;
  bool goOn = true;
  int flag = 0;
  if (result_ == Result::kSuccess && deviceType_ == 1 && protocol_.attempt == 0) {
    protocol_.alternate = true;  // the 9600-baud probe was answered
  } else if (result_ == Result::kSuccess) {
    ProgressStep(kProgressReceived);
    goOn = !EvaluateIdentification();
  } else if (protocol_.alternate && type == 56 && protocol_.lastStoredBlockAddress != -1) {
    flag = 1;
  }
  if (!goOn) {
    EndWalk(identifying_);
    OnTransactionFinished();
    return;
  }
  const bool aborted = abortRequested_;
  FinishTransaction();
  if (!aborted && IdentifyLogger(flag)) return;
  idle_ = false;
  EndWalk(identifying_);
  OnTransactionFinished();
  currentStep_ = Step::kEnd;
}

// The walk's time-outs were for its attempts only: whatever ends a walk (a result, the end of
// its table, an abort), the commands after it wait the device type's own time-outs.
void CLoggerComms::EndWalk(bool& flag) {
  flag = false;
  SetCommandTimeouts();
}

// A transaction stopped at once makes no end call, so a walk would never hear that its attempt
// is gone, and the end of the next transaction would be taken for that attempt's: the walk stops
// here with it.
void CLoggerComms::Abort() {
  if (identifying_) EndWalk(identifying_);
  if (probing_) EndWalk(probing_);
  CSerialComms::Abort();
}

bool CLoggerComms::NextBaudProbe(int /*flag*/) {
  const int baud = ident::ProbeBaud(++protocol_.probe, protocol_.alternate);
  if (baud == 0 || abortRequested_) EndWalk(probing_);
  if (!probing_) return false;
  if (deviceType_ == 1) SetLineSettings(baud, crMode_, 0, 0);
  ProbeDot();
  return probing_;
}

void CLoggerComms::EndProbeTransaction() {
  if (result_ == Result::kSuccess) {
    idle_ = false;
    EndWalk(probing_);
    OnTransactionFinished();
    return;
  }
  const bool aborted = abortRequested_;
  FinishTransaction();
  if (!aborted && NextBaudProbe(0)) return;
  idle_ = false;
  EndWalk(probing_);
  OnTransactionFinished();
}

namespace {

// A probe: the command, then the wait for one answering character (kind 13), with one progress
// cell and the pause before the line speaks.
void StartProbe(CSerialComms& engine, std::string_view command, std::uint8_t answer, int timeoutSeconds, int pacingMs) {
  TransactionKindRecord kind;
  kind.kind = 13;
  kind.expectedChar = answer;
  TransactionRecord t;
  t.command = reinterpret_cast<const std::uint8_t*>(command.data());
  t.commandLength = static_cast<int>(command.size());
  t.hexAckMode = t.blockAckMode = 1;
  t.kind = &kind;
  t.stepTimeoutSeconds = timeoutSeconds;
  t.expectedBytes = 1;
  t.pacingMs = pacingMs;
  t.leadDelayMs = 1500;
  t.pacingChangeIndex = 1000;
  t.laterPacingMs = 1500;
  engine.StartTransaction(t);
}

}  // namespace

void CLoggerComms::ProbeAt9600() {
  SetLineSettings(9600, 1, 0, 0);  // CR mode: the probe ends in CR
  Pause(250);
  StartProbe(*this, "AAAAAAAA", 'A', 1, 0);
}

bool CLoggerComms::ProbeDot() {
  StartProbe(*this, ".", 'Z', 3, 250);
  return false;
}

}  // namespace korv
