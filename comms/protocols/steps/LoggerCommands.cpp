// The logger command builders: text frames, binary frames and line-frame commands, each started
// as one transaction from its plan; and the transaction end that carries identification,
// probing and line-frame commands on.
#include "comms/LoggerComms.h"

namespace korv {

// Bundles the device type with the three time-outs, so each plan builder takes its command's
// time-out from the engine's current settings.
commands::CommandTimeouts CLoggerComms::Timeouts() const {
  return {deviceType_, loggerCommandTimeout_, replyTimeout_, blockTimeout_};
}

bool CLoggerComms::StartPlanned(const commands::CommandPlan& plan, Data data, int continuation, bool keepCapture) {
  if (!plan.Valid()) return false;
  TransactionKindRecord kind;
  kind.kind = static_cast<std::uint8_t>(plan.kind);
  kind.expectedChar = plan.prompt;
  kind.data = data.data();
  kind.dataLength = static_cast<std::uint32_t>(data.size());
  kind.addEndRecord = plan.addEndRecord;
  kind.expectedTotal = plan.expectedTotal;
  TransactionRecord t;
  t.command = plan.frame.data();
  t.commandLength = static_cast<int>(plan.frame.size());
  t.hexAckMode = plan.hexAckMode;
  t.blockAckMode = plan.blockAckMode;
  t.kind = &kind;
  t.expectedFirstAddress = plan.expectedFirstAddress;
  t.stepTimeoutSeconds = plan.timeoutSeconds;
  // The number of progress cells the plan expects this transaction to fill.
  t.expectedBytes = plan.ProgressCells();
  t.pacingMs = plan.pacingMs;
  t.leadDelayMs = plan.leadDelayMs;
  t.pacingChangeIndex = plan.pacingChangeIndex;
  t.laterPacingMs = plan.laterPacingMs;
  t.continuation = continuation;
  t.keepCaptureFiles = keepCapture ? 1 : 0;
  StartTransaction(t);
  return true;
}

// Each Send wrapper pairs one plan builder with StartPlanned and passes the same data along, so
// the kind record describes the bytes that the plan was built from.
bool CLoggerComms::SendCommand10(char letter, int digit, Data data, int typeArgument, SetupRecord setup) {
  return StartPlanned(commands::PlanCommand10(letter, digit, data, typeArgument, setup, Timeouts()), data);
}

bool CLoggerComms::SendCommand20(char letter, int digit, Data data, SetupRecord setup) {
  return StartPlanned(commands::PlanCommand20(letter, digit, data, setup, Timeouts()), data);
}

bool CLoggerComms::SendCommand1x(char letter, int digit, Data data, int index, SetupRecord setup) {
  return StartPlanned(commands::PlanCommand1x(letter, digit, data, index, setup, Timeouts()), data);
}

bool CLoggerComms::SendCommand50(char letter, Data data, SetupRecord setup, int leadDelayMs) {
  return StartPlanned(commands::PlanCommand50(letter, data, setup, leadDelayMs, Timeouts()), data);
}

bool CLoggerComms::SendCommand40(char letter, Data data, SetupRecord setup, int leadDelayMs) {
  return StartPlanned(commands::PlanCommand40(letter, data, setup, leadDelayMs, Timeouts()), data);
}

bool CLoggerComms::SendBinaryCommand(char letter, const BinaryArgs& args, SetupRecord setup) {
  return StartPlanned(commands::PlanBinaryCommand(letter, args, setup, Timeouts()), args.data);
}

bool CLoggerComms::SendBinaryCommandB(char letter, const BinaryArgs& args, SetupRecord setup) {
  return StartPlanned(commands::PlanBinaryCommandB(letter, args, setup, Timeouts()), args.data);
}

bool CLoggerComms::SendBinaryCommandC(char letter, const BinaryArgs& args, SetupRecord setup) {
  return StartPlanned(commands::PlanBinaryCommandC(letter, args, setup, Timeouts()), args.data);
}

bool CLoggerComms::SendBinaryCommandD(char letter, const BinaryArgs& args, SetupRecord setup) {
  return StartPlanned(commands::PlanBinaryCommandD(letter, args, setup, Timeouts()), args.data);
}

bool CLoggerComms::SendBinaryCommandE(char letter, const BinaryArgs& args, SetupRecord setup) {
  return StartPlanned(commands::PlanBinaryCommandE(letter, args, setup, Timeouts()), args.data);
}

bool CLoggerComms::SendBinaryCommandF(char letter, const BinaryArgs& args, SetupRecord setup) {
  return StartPlanned(commands::PlanBinaryCommandF(letter, args, setup, Timeouts()), args.data);
}

bool CLoggerComms::StartBlockCommand(std::uint8_t command, Data data, std::uint32_t position, std::uint32_t remaining,
                                     int leadDelayMs) {
  // The command and a copy of its data are kept in protocol_ because later frames are sent from
  // OnTransactionEnd, long after the caller's data may be gone.
  protocol_.blockCommand = frames::BlockCommand{command, {data.begin(), data.end()}, position, remaining};
  return SendBlockCommand(leadDelayMs);
}

// Sends the next frame of the stored line-frame command as a kind-23 transaction. It returns false
// when NextBlockFrame has no frame left, which OnTransactionEnd takes as the end of the command.
bool CLoggerComms::SendBlockCommand(int leadDelayMs) {
  frames::BlockCommand& c = protocol_.blockCommand;
  const auto next = frames::NextBlockFrame(c, leadDelayMs);
  if (!next) return false;
  commands::CommandPlan plan;
  plan.frame = next->frame;
  plan.kind = 23;
  // A frame marked doubleTimeout waits twice the logger command time-out.
  plan.timeoutSeconds = loggerCommandTimeout_ * (next->doubleTimeout ? 2 : 1);
  plan.pacingMs = next->first ? 50 : 0;  // the first frame's LFs wake the logger
  plan.pacingChangeIndex = 4;
  plan.laterPacingMs = 0;
  plan.leadDelayMs = next->leadDelayMs;
  TransactionKindRecord kind;
  kind.kind = 23;
  kind.data = c.data.data();
  kind.dataLength = static_cast<std::uint32_t>(c.data.size());
  kind.extraByte = c.command;
  TransactionRecord t;
  t.command = plan.frame.data();
  t.commandLength = static_cast<int>(plan.frame.size());
  t.hexAckMode = t.blockAckMode = 1;
  t.kind = &kind;
  t.stepTimeoutSeconds = plan.timeoutSeconds;
  // Only the first frame has a known reply size, its own length plus extraCount: a 12-byte frame
  // with extraCount 3 expects 15. Later frames use -1.
  t.expectedBytes = next->first ? static_cast<int>(plan.frame.size()) + next->extraCount : -1;
  t.pacingMs = plan.pacingMs;
  t.leadDelayMs = plan.leadDelayMs;
  t.pacingChangeIndex = plan.pacingChangeIndex;
  t.laterPacingMs = plan.laterPacingMs;
  // With continuation 1, a successful end sends the next frame from OnTransactionEnd.
  t.continuation = 1;
  // The first frame's transaction has keepCaptureFiles 0 and every later one has 1, so all frames
  // of one command write to one capture.
  t.keepCaptureFiles = next->first ? 0 : 1;
  StartTransaction(t);
  return true;
}

// The order of these checks matters: while an identification or probe walk is running, its own end
// handler takes every transaction end, and only outside a walk does a line-frame command continue.
void CLoggerComms::OnTransactionEnd() {
  if (identifying_) {
    EndIdentifyTransaction();
    return;
  }
  if (probing_) {
    EndProbeTransaction();
    return;
  }
  // A failed frame ends the command at once. If a successful frame has no successor, ticks are
  // turned off before the transaction finishes.
  if (result_ == Result::kSuccess && continuation_ != 0) {
    if (SendBlockCommand(1500)) return;  // the next frame of a line-frame command
    DisableTicks();
  }
  OnTransactionFinished();
}

}  // namespace korv
