// The step machine: the tick, step dispatch, moving through the script, time-outs and the end
// of a transaction.

#include "comms/SerialComms.h"

namespace korv {

// Drives one port's transaction script a tick at a time: each tick either waits out a delay step
// or runs the current step, counts step and overall ticks, estimates time left and checks both
// time-outs. NextStep moves to the next script slot and either arms a delay or runs the new step
// at once. A time-out is judged by step kind: it retries, moves on or ends with a failure result.
// Whenever a tick leaves the end step current, EndTransaction continues a command list or finishes
// and idles the engine.
void CSerialComms::OnCommsTick() {
  if (idle_) return;  // a timer message that was already queued when the transaction finished
  if (currentStep_ == Step::kDelay) {
    // Delay ticks count toward neither time-out.
    if (!delayDone_ && NowMs() >= delayDeadlineMs_) {
      delayDone_ = true;
      SetTickInterval(tickMs_);
      NextStep();
    }
  } else {
    RunStep();
    ++stepTicks_;
    ++overallTicks_;
    ReportTimeLeft();
    if (StepTimedOut()) HandleTimeOut();
  }
  // Checked after both branches, so a step ending itself, an abort in RunStep or a time-out all
  // end the transaction on this same tick.
  if (currentStep_ == Step::kEnd) EndTransaction();
}

void CSerialComms::ReportTimeLeft() {
  const std::int64_t now = SecondsNow();
  if (stepFirstSecond_ == -1) stepFirstSecond_ = now;
  const int moved = ProgressPosition() - commandLength_;
  // An estimate comes at most once per new second, and only when RunStep reset the step counter (1
  // after the increment) and more than 15 cells lie beyond the command. The cells left are scaled
  // by seconds per moved cell. For example, capacity 1000, position 216, command 16 and 10 s
  // elapsed give 784 × 10 / 200 = 39 s.
  if (now != lastTickSecond_ && stepTicks_ <= 1 && !abortRequested_ && progressOn_ && moved > 15) {
    const double left = static_cast<double>(ProgressCapacity() - ProgressPosition()) *
                        static_cast<double>(now - stepFirstSecond_) / moved;
    OnTimeLeft(static_cast<int>(left));
  }
  lastTickSecond_ = now;
}

// A step that has already ended (currentStep 4) is not timed out: it ends with its own result.
bool CSerialComms::StepTimedOut() const {
  if (currentStep_ == Step::kEnd) return false;
  return stepTicks_ == stepTimeoutTicks_ || overallTicks_ == overallLimitTicks_;
}

void CSerialComms::HandleTimeOut() {
  switch (currentStep_) {
    case Step::kListen:
      // Abort finishes and idles the engine, so the EndTransaction that follows on this tick only
      // reaches OnTransactionFinished, which skips a second finish.
      Abort();
      return;
    case Step::kModemReply:
      // One automatic repeat per modem command, none after kNoCarrier; the script restarts from
      // slot 0 while overallTicks_ keeps counting.
      if (!modemRetryDone_ && result_ != Result::kNoCarrier) {
        stepTicks_ = 0;
        sentIndex_ = 0;
        modemRetryDone_ = true;
        RestartScript();  // the modem command goes out once more
        return;
      }
      break;
    case Step::kReceiveHex:
      if (hexAckMode_ == 2 && retryCount_ < 4 && OnHexReceiveTimeout()) return;
      break;
    case Step::kCaptureLines:
    case Step::kForwardRawBytes:
      NextStep();  // silence is the normal end of these steps
      return;
    default:
      break;
  }
  // An earlier failure result is kept, and a PAD reply step that times out keeps whatever result
  // it has.
  if (result_ == Result::kSuccess && currentStep_ != Step::kPadReply) {
    result_ = overallTicks_ == overallLimitTicks_ ? Result::kOverallLimit : Result::kStepTimeout;
    if (currentStep_ == Step::kModemReply) {
      ++modemNoReplyCount_;
      result_ = Result::kNoModemReply;
    }
  }
  currentStep_ = Step::kEnd;
}

void CSerialComms::EndTransaction() {
  // Read before OnTransactionEnd, because FinishTransaction's ResetAckChars clears
  // abortRequested_.
  if (abortRequested_) result_ = Result::kAborted;
  if (steps_[0] == Step::kSendListCommand && ContinueCommandList()) return;
  OnTransactionEnd();
}

void CSerialComms::OnTransactionEnd() { OnTransactionFinished(); }

int CSerialComms::OnTransactionFinished() {
  if (!idle_) FinishTransaction();
  return 1;
}

void CSerialComms::OnListenStep() { DrainPort(); }

void CSerialComms::RunStep() {
  if (abortRequested_ && hexAckMode_ != 1) {
    // What a capture has received so far is kept; anything else on the line is thrown away.
    if (currentStep_ == Step::kCaptureLines) {
      CaptureLines();
    } else {
      DrainPort();
    }
    // After OnCommsTick's increment this equals the time-out, but StepTimedOut ignores the end
    // step, so the transaction ends through EndTransaction as kAborted.
    stepTicks_ = stepTimeoutTicks_ - 1;
    currentStep_ = Step::kEnd;
    return;
  }
  switch (currentStep_) {
    case Step::kListen:
      OnListenStep();
      return;
    case Step::kCaptureLines:
      CaptureLines();
      return;
    case 2: case 3: case 5: case 6: case 9: case 13: case 15: case 17: case 18: case 19:
    case 23: case 24: case 25: case 27: case 28: case 29:
      RunFamilyStep(currentStep_);
      return;
    case Step::kHexReplies:
    case Step::kHexRepliesResend:
      RunFamilyStep(currentStep_);
      // Up to four times, a hex reply wait whose script slot still holds the hex-record send gets
      // a fresh step time-out one tick before it would expire.
      if (stepTicks_ == stepTimeoutTicks_ - 1 && StepAt(scriptIndex_) == Step::kSendHexRecord && retryCount_ < 4) {
        ++retryCount_;
        stepTicks_ = 0;
      }
      return;
    default:
      break;
  }
  // Unread input is normally discarded before a send step continues, unless the step is near its
  // end or the next step waits for a character that may already be arriving.
  if (!DrainSkippedBeforeStep()) DrainPort();
  ContinueStep();
}

bool CSerialComms::DrainSkippedBeforeStep() const {
  if (StepAt(scriptIndex_ + 1) == Step::kWaitChar) return true;
  switch (currentStep_) {
    case Step::kSendCommand:
    case Step::kSendListCommand:
      return sentIndex_ >= commandLength_ - 2;
    case Step::kSendHexRecord:
      return StepAt(scriptIndex_ + 1) == Step::kHexRepliesResend && HexEndRecordNext();
    case Step::kSendStoredThenAck:
      return storedSentIndex_ >= static_cast<int>(storedData_.size()) - 20;
    default:
      return false;
  }
}

bool CSerialComms::ContinueStep() {
  switch (currentStep_) {
    case Step::kSendCommand:
    case Step::kSendListCommand:
      SendCommand();
      return true;
    case Step::kSendHexRecord:
    case Step::kModemReplyDrained:
    case Step::kSendStored:
    case Step::kSendStoredThenAck:
    case Step::kPadReplyDrained:
      RunFamilyStep(currentStep_);
      return true;
    default:
      return false;
  }
}

void CSerialComms::RunFamilyStep(int step) {
  switch (FamilyOfStep(step)) {
    case StepFamily::kReplies: RunReplyStep(step); break;
    case StepFamily::kSimple: RunSimpleStep(step); break;
    case StepFamily::kHexRecords: RunHexStep(step); break;
    case StepFamily::kBlocks: RunBlockStep(step); break;
    case StepFamily::kPackets: RunPacketStep(step); break;
    case StepFamily::kCore: break;
  }
}

void CSerialComms::NextStep() {
  stepStartTime_ = SecondsNow();
  if (currentStep_ == Step::kEnd) return;
  if (currentStep_ == Step::kDelay) {
    ClearReceiveState();
    DrainPort();
    result_ = Result::kSuccess;
  }
  stepTicks_ = 0;
  retryCount_ = 0;
  stepFirstSecond_ = -1;
  lastTickSecond_ = -1;
  const int next = scriptIndex_ + 1;
  if (next >= kScriptLength) {  // the script is used up: never read past it
    currentStep_ = Step::kEnd;
    return;
  }
  // A delay is only armed here and OnCommsTick leaves it when its deadline passes; any other step
  // runs at once, so a step that finishes immediately chains into further NextStep calls.
  if (steps_[next] == Step::kDelay) StartDelay(stepDelays_[next]);
  scriptIndex_ = next;
  currentStep_ = steps_[next];
  if (currentStep_ != Step::kDelay) RunStep();
}

void CSerialComms::StartDelay(int ms) {
  delayDeadlineMs_ = NowMs() + ms;
  delayDone_ = false;
  SetTickInterval(kDelayTickMs);
}

void CSerialComms::BeginScript() {
  idle_ = false;
  EndSendPause();
  scriptIndex_ = -1;
  EnableTicks();
  // Setting this first lets NextStep stop at once when slot 0 is the end step, keeping the result,
  // such as a failed capture-file open; a delay in slot 0 also runs NextStep's leaving-a-delay
  // branch.
  currentStep_ = steps_[0];
  NextStep();
}

void CSerialComms::RestartScript() { BeginScript(); }

void CSerialComms::ResetScript() {
  steps_.fill(Step::kEnd);
  stepDelays_.fill(0);
  currentStep_ = Step::kEnd;
  idle_ = true;
  scriptIndex_ = -1;
  commandLength_ = 0;
  continuation_ = 0;
  EndSendPause();
}

void CSerialComms::SetStep(int index, int step, int delayMs) {
  if (index < 0 || index >= kScriptLength) return;
  steps_[static_cast<std::size_t>(index)] = step;
  stepDelays_[static_cast<std::size_t>(index)] = delayMs;
}

void CSerialComms::ResetAckChars() {
  abortRequested_ = false;
  overallTicks_ = 0;
  ack_ = {6, 13};
  nak_ = {21, 13};
  // ACK 6 and NAK 21, each followed by CR in CR mode where both lengths become 2; this also clears
  // the abort request and restarts the overall tick count.
  ackLength_ = nakLength_ = crMode_ ? 2 : 1;
}

void CSerialComms::FinishTransaction() {
  idle_ = true;
  DisableTicks();
  EndSendPause();
  CloseCaptureFiles();
  storedData_.clear();
  storedData_.shrink_to_fit();
  ResetAckChars();
}

void CSerialComms::FreeHexRecords() {
  ClearHexRecords();
  result_ = Result::kSuccess;
}

void CSerialComms::Abort() {
  FinishTransaction();
  // Pushed past the limit so StepTimedOut's equality cannot fire again.
  stepTicks_ = stepTimeoutTicks_ + 1;
  result_ = Result::kSuccess;
  steps_.fill(Step::kEnd);
  scriptIndex_ = 0;
  currentStep_ = Step::kEnd;
}

}  // namespace korv
