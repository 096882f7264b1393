// Starting transactions: StartTransaction with the kind table, the fixed-script senders,
// listening and the abort request.
#include <algorithm>

#include "comms/SerialComms.h"

namespace korv {

namespace {

constexpr int kFixedPacingMs = 10;
constexpr int kFixedPacingChangeIndex = 1000;
constexpr int kFixedLaterPacingMs = 1500;

const std::uint8_t* Bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

}  // namespace

// Commands longer than the command buffer allows are cut, so that a caller's mistake can never
// write past it (the CR of CR mode still fits).
void CSerialComms::LoadCommand(const std::uint8_t* bytes, int length, bool addCr) {
  length = std::clamp(length, 0, kMaxCommandLength);
  if (bytes && length > 0) std::copy(bytes, bytes + length, command_.begin());
  commandLength_ = length;
  if (addCr) command_[static_cast<std::size_t>(commandLength_++)] = '\r';
  sentIndex_ = 0;
}

void CSerialComms::StartTransaction(const TransactionRecord& t) {
  TransactionKindRecord kind;
  kind.kind = 255;  // no kind record: a transaction without a script
  if (t.kind) kind = *t.kind;
  progressOn_ = t.expectedBytes != -1;
  if (progressOn_) ProgressReset(t.expectedBytes);
  pacingMs_ = t.pacingMs;
  pacingChangeIndex_ = t.pacingChangeIndex;
  laterPacingMs_ = t.laterPacingMs;
  failedWrites_ = 0;
  stepTicks_ = 0;
  retryCount_ = 0;
  stepTimeoutTicks_ = (1000 / tickMs_) * t.stepTimeoutSeconds;
  ResetScript();
  ClearReceiveState();
  if (kind.kind != 21 && kind.kind != 22 && kind.kind != 24) DrainPort();
  result_ = Result::kSuccess;
  FreeHexRecords();
  ResetAckChars();
  expectedFirstAddress_ = t.expectedFirstAddress;
  continuation_ = t.continuation;
  const KindScript script = ScriptOfKind(kind.kind, t.blockAckMode);
  bool filesOk = true;
  if (!t.keepCaptureFiles) {
    CloseCaptureFiles();
    filesOk = OpenCaptureFiles(script.capture);
  }
  storedData_.clear();
  steps_.fill(Step::kEnd);
  if (!filesOk) {
    result_ = Result::kCaptureFileFailed;
  } else {
    int at = 0;
    if (t.leadDelayMs >= 1) SetStep(at++, Step::kDelay, t.leadDelayMs);
    for (int i = 0; i < script.count; ++i) SetStep(at++, script.steps[i].step, script.steps[i].delayMs);
    kindRecord_ = kind;
    hexAckMode_ = t.hexAckMode;
    blockAckMode_ = t.blockAckMode;
    commandLength_ = 0;
    if (ScriptHolds(Step::kSendCommand)) {
      // A packet (kind 11) is built from the bare command text and never gets a CR.
      const bool endsInCr = t.command && t.commandLength > 0 && t.command[t.commandLength - 1] == '\r';
      const bool packet = script.preparation == KindPreparation::kPacket;
      LoadCommand(t.command, t.commandLength, crMode_ && !endsInCr && !packet);
    }
    if (script.preparation == KindPreparation::kStoredData) {
      if (kind.data) storedData_.assign(kind.data, kind.data + kind.dataLength);
      storedSentIndex_ = 0;
    } else if (script.preparation != KindPreparation::kNothing) {
      PrepareKind(script.preparation, kind);  // HEX list, packet (into the command buffer), frame id
    }
    sentIndex_ = 0;
  }
  BeginScript();
}

// What the modem, PAD and AT senders share before their scripts are set.
void CSerialComms::PrepareFixedScript(int timeoutSeconds) {
  stepTicks_ = 0;
  result_ = Result::kSuccess;
  stepTimeoutTicks_ = (1000 / tickMs_) * timeoutSeconds;
  ResetAckChars();
  CloseCaptureFiles();
  ResetScript();
  replyLength_ = -1;
  replyCode_ = 255;
  pacingMs_ = kFixedPacingMs;
  pacingChangeIndex_ = kFixedPacingChangeIndex;
  laterPacingMs_ = kFixedLaterPacingMs;
}

// The modem and AT-capture senders: the one automatic repeat is unused again and the command's
// characters are the progress cells.
void CSerialComms::PrepareModemScript(std::string_view command, int timeoutSeconds) {
  modemRetryDone_ = false;
  progressOn_ = true;
  ProgressReset(static_cast<int>(command.size()));
  failedWrites_ = 0;
  PrepareFixedScript(timeoutSeconds);
}

// [delay, send, reply]: the command and the step that judges its reply.
void CSerialComms::SetCommandScript(int leadDelayMs, std::string_view command, bool addCr, int replyStep) {
  SetStep(0, Step::kDelay, leadDelayMs);
  SetStep(1, Step::kSendCommand);
  SetStep(2, replyStep);
  LoadCommand(Bytes(command), static_cast<int>(command.size()), addCr);
}

void CSerialComms::SendModemCommand(std::string_view command, int timeoutSeconds, int extraDelayMs) {
  PrepareModemScript(command, timeoutSeconds);
  SetCommandScript(0, command, true, Step::kModemReply);
  if (extraDelayMs > 0) SetStep(3, Step::kDelay, extraDelayMs);
  BeginScript();
}

// The result is cleared as well: a new transaction must not report the failure of the last one.
void CSerialComms::SendEscapeSequence(int fast) {
  ResetScript();
  result_ = Result::kSuccess;
  progressOn_ = true;
  ProgressReset(3);
  failedWrites_ = 0;
  SetStep(0, Step::kDelay, 1500);
  SetStep(1, Step::kSendCommand);
  SetStep(2, Step::kDelay, 1500);
  LoadCommand(Bytes("+++"), 3, false);
  pacingMs_ = fast == 1 ? 0 : 400;
  pacingChangeIndex_ = kFixedPacingChangeIndex;
  laterPacingMs_ = kFixedLaterPacingMs;
  BeginScript();
}

void CSerialComms::SendPadCommand(std::string_view command, int timeoutSeconds, int addCr) {
  PrepareFixedScript(timeoutSeconds);
  SetCommandScript(750, command, addCr == 1, Step::kPadReply);
  BeginScript();
}

void CSerialComms::SendAtCapture(std::string_view command, int timeoutSeconds, int leadDelayMs) {
  PrepareModemScript(command, timeoutSeconds);
  if (CreateCaptureFile(recordsCaptureFile_, recordsCapturePath_,
                        FileMode::modeCreate | FileMode::modeReadWrite | FileMode::shareExclusive |
                            FileMode::typeBinary)) {
    SetCommandScript(leadDelayMs, command, true, Step::kAtReply);
  } else {
    result_ = Result::kCaptureFileFailed;
  }
  BeginScript();
}

void CSerialComms::Listen(int seconds) {
  stepTimeoutTicks_ = (1000 / tickMs_) * seconds;
  stepTicks_ = 0;
  idle_ = false;
  retryCount_ = 0;
  FreeHexRecords();
  ClearReceiveState();
  result_ = Result::kSuccess;
  ResetAckChars();
  CloseCaptureFiles();
  storedData_.clear();
  if (steps_[0] != Step::kListen) {
    steps_.fill(Step::kEnd);  // the delays are left as they were
    steps_[0] = Step::kListen;
  }
  scriptIndex_ = 0;
  currentStep_ = Step::kListen;
  SetTickInterval(tickMs_);
  EnableTicks();
  stepStartTime_ = SecondsNow();
  OnListenStep();
}

// Besides the logger transfers (which pass the request on to the logger as 't'
// acknowledgements), a capture of a report can be stopped: the Abort button of its port must do
// what it says. What was captured so far is kept.
int CSerialComms::RequestAbort() {
  if (blockAckMode_ != 0 || hexAckMode_ != 0) {
    ack_[0] = 't';
    nak_[0] = 't';
    abortRequested_ = true;
  } else if (!idle_ && ScriptHolds(Step::kCaptureLines)) {
    abortRequested_ = true;
  }
  return abortRequested_ ? 1 : 0;
}

}  // namespace korv
