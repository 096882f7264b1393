// The port side of the engine: opening, line settings, the DTR pulse, the paced send and the
// read, write and drain primitives.
#include <algorithm>

#include "comms/SerialComms.h"
#include "platform/DiagnosticLog.h"
#include "platform/TermiosSerialPort.h"
#include "platform/serial/PortMap.h"

namespace korv {

namespace {
constexpr int kSettleMs = 200;
constexpr int kDtrPulseMs = 250;
constexpr int kMaxDrainReads = 64;  // 1 MB: a peer that floods the line cannot hold the tick
}  // namespace

std::string CSerialComms::DeviceForCom(int comNumber) const {
  if (env_.deviceForCom) return env_.deviceForCom(comNumber);
  return CPortMap::Load().DevicePath(comNumber);  // comports.map of the working folder
}

int CSerialComms::OpenPort(int portIndex, int baud, int crMode, int alreadySetUp, int noSettleDelay) {
  alreadySetUp_ = alreadySetUp;
  SetPortIndex(portIndex);
  baud_ = baud;
  ResetAckChars();
  if (port_) port_->Close();
  port_ = env_.makePort ? env_.makePort() : std::make_unique<CTermiosSerialPort>();
  const int opened = port_->Open(DeviceForCom(portIndex + 1));
  if (opened != SerialOpen::kOk) return opened;
  const int set = SetLineSettings(baud, crMode, 0, 0);
  if (set != 0) return set;  // the port stays open
  if (!noSettleDelay) Pause(kSettleMs);
  return SerialOpen::kOk;
}

// No trial write is made before the line settings: writing nothing would prove nothing about the
// line and would only count toward the failed-write limit.
int CSerialComms::SetLineSettings(int baud, int crMode, int lineFormat, int dtrPulse) {
  baud_ = baud;
  lineFormat_ = lineFormat;
  crMode_ = crMode;
  if (!IsPortOpen()) return SerialOpen::kSettingsRefused;
  if (port_->SetLine(baud, lineFormat) != 0) return SerialOpen::kSettingsRefused;
  if (dtrPulse == 1 && !PulseDtrLine()) return SerialOpen::kSettingsRefused;
  OnBaudChanged(baud);
  return 0;
}

// A device without modem-control lines (a pseudo-terminal, some adapters) still gets the pause,
// so that the line equipment's timing does not change, and the pulse counts as done.
bool CSerialComms::PulseDtrLine() {
  const DtrResult off = port_->SetDtr(false);
  if (off == DtrResult::kFailed) return false;
  if (off == DtrResult::kNoModemLines && !dtrUnsupportedLogged_) {
    dtrUnsupportedLogged_ = true;
    LogDiagnostic(portName_ + ": the device has no DTR line; the DTR pulse is only a pause");
  }
  Pause(kDtrPulseMs);
  return port_->SetDtr(true) != DtrResult::kFailed;
}

std::size_t CSerialComms::WritePort(const std::uint8_t* bytes, std::size_t length, bool progress, int waitMs) {
  const std::size_t written = IsPortOpen() ? port_->Write(bytes, length, waitMs) : 0;
  if (written > 0) {
    failedWrites_ = 0;
    if (progress) ProgressStep(kProgressSent);
    return written;
  }
  if (++failedWrites_ > kMaxFailedWrites) {
    result_ = Result::kWritesFailed;
    stepTicks_ = stepTimeoutTicks_ - 1;  // the next time-out check ends the step
  }
  return 0;
}

// Reads never wait: every step reads what the line holds now and is called again at the next
// tick, so a silent line costs nothing and one port never delays the ticks of the others.
std::size_t CSerialComms::ReadPort(std::uint8_t* buffer, std::size_t length, bool progress, bool stripNuls) {
  if (!IsPortOpen()) return 0;
  std::size_t n = port_->Read(buffer, std::min(length, kMaxRead), 0);
  if (stripNuls) n = static_cast<std::size_t>(std::remove(buffer, buffer + n, 0) - buffer);
  if (progress && n > 0) ProgressStep(kProgressReceived);
  return n;
}

void CSerialComms::DrainPort() {
  if (!IsPortOpen()) return;
  const std::int64_t limit = SecondsNow() + static_cast<std::int64_t>(stepTimeoutTicks_) * tickMs_ / 1000;
  for (int reads = 0; reads < kMaxDrainReads; ++reads) {
    if (port_->Read(receiveBuffer_.data(), kMaxRead, 0) == 0) break;
    if (SecondsNow() > limit) break;
  }
}

void CSerialComms::PurgePort() {
  if (IsPortOpen()) port_->Purge();
}

// Steps 0 and 21. Each character waits its pause first and then goes out. A pause shorter than
// the tick is waited inside the tick, so the whole command goes out in one tick. A longer pause
// (one character per tick) runs on the port's own timer instead of holding the GUI thread: the
// step arms it and returns, and the character goes out at the tick that ends it, so no other
// port's tick is held up. The last character is followed by the next step at once. A line that
// takes nothing gets one bounded wait per tick (kWriteWaitMs); each failed attempt counts toward
// the failed-write limit (result 15). An unpaced send tries a few more times without waiting, so
// that a dead line reaches the limit in well under a second, before any step time-out, without
// holding the other ports' ticks while it retries.
void CSerialComms::SendCommand() {
  int failedThisTick = 0;
  while (sentIndex_ < commandLength_) {
    if (!SendPauseOver() || !LongPauseTaken()) return;
    if (failedThisTick == 0 && pacingMs_ > 0 && pacingMs_ < tickMs_) Pause(pacingMs_);
    if (sentIndex_ == pacingChangeIndex_) pacingMs_ = laterPacingMs_;
    std::size_t n = 1;
    const bool lastWithCr = crMode_ && commandLength_ >= 2 && command_[static_cast<std::size_t>(commandLength_ - 1)] == '\r';
    if (lastWithCr && sentIndex_ == commandLength_ - 2) n = 2;  // the last character goes with its CR
    if (sentIndex_ == commandLength_ - 2) DrainPort();
    const std::size_t written =
        WritePort(command_.data() + sentIndex_, n, progressOn_, failedThisTick == 0 ? kWriteWaitMs : 0);
    if (written == 0) {
      if (pacingMs_ >= tickMs_ || result_ == Result::kWritesFailed || ++failedThisTick >= kWriteAttemptsPerTick) break;
      continue;
    }
    stepTicks_ = 0;
    sentIndex_ += static_cast<int>(written);
  }
  // A send with nothing left still waits out a pause armed before it (a command list's lead).
  if (sentIndex_ < commandLength_ || !SendPauseOver()) return;
  EndSendPause();
  NextStep();
}

// True when the character at sentIndex may go out as far as a pause of a tick or more is
// concerned: the pause is shorter, or it has been waited for this character (a write that failed
// after it is tried again without a second pause). Otherwise the pause is armed on the timer.
bool CSerialComms::LongPauseTaken() {
  if (pacingMs_ < tickMs_ || pausedIndex_ == sentIndex_) return true;
  pausedIndex_ = sentIndex_;
  ArmSendPause(pacingMs_);
  return false;
}

// True when no pause of the paced send is running (any that ran is over now).
bool CSerialComms::SendPauseOver() {
  if (sendPauseDueMs_ < 0) return true;
  const std::int64_t now = NowMs();
  if (now < sendPauseDueMs_) {
    stepTicks_ = 0;  // a pause is not silence
    // A timer may fire a little early: the next tick comes when the pause is over, not a whole
    // pause later.
    SetTickInterval(static_cast<int>(std::max<std::int64_t>(1, sendPauseDueMs_ - now)));
    return false;
  }
  sendPauseDueMs_ = -1;
  return true;
}

void CSerialComms::ArmSendPause(int ms) {
  sendPauseDueMs_ = NowMs() + ms;
  sendPauseOnTimer_ = true;
  SetTickInterval(ms);
}

// Also run when a transaction ends or is replaced in the middle of a pause: the next one counts
// its time-outs in ticks of tickMs.
void CSerialComms::EndSendPause() {
  sendPauseDueMs_ = -1;
  pausedIndex_ = -1;
  if (!sendPauseOnTimer_) return;
  sendPauseOnTimer_ = false;
  SetTickInterval(tickMs_);
}

}  // namespace korv
