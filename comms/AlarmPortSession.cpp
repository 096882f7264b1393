// The call detector, the answer scripts and the answer steps of the alarm session.
#include "comms/AlarmPortSession.h"

#include "store/tables/BaudCodes.h"

namespace korv {

namespace {
constexpr int kTextAnswering = 967;
constexpr int kStarsForCapture = 5;
constexpr int kMaxListenBytesPerTick = 4096;  // a line that streams cannot hold the tick
constexpr int kMaxEmptyingReads = 64;
}  // namespace

std::unique_ptr<CAlarmPortSession> MakeAlarmPortSession(int port, SessionContext context) {
  const SettingsRecord& r = *context.settings;
  const PortTableEntry entry = GetPortTableEntry(r, port);
  if (entry.inUse != 1) return nullptr;
  return std::make_unique<CAlarmPortSession>(port, entry.deviceType, BaudFromCode(entry.baudCode),
                                             PortPulseDial(r, port), PortInitText(r, port), std::string(), 1,
                                             std::move(context));
}

void CAlarmPortSession::SetStatusText(const std::string& text) {
  if (IPortStatusSink* sink = StatusBar()) sink->SetStatusText(text);
}

void CAlarmPortSession::SetBaud(int baud) {
  if (IPortStatusSink* sink = StatusBar()) sink->SetBaudText(baud);
}

void CAlarmPortSession::ClearDetector() {
  rSeen_ = uSeen_ = sSeen_ = 0;
  starCount_ = 0;
}

// One received byte through the detector; true when the detector keeps it (it may be the start
// of a call). Any other byte is line noise and starts the detector afresh.
bool CAlarmPortSession::DetectByte(std::uint8_t byte) {
  switch (byte) {
    case '*':
      ++starCount_;
      return true;
    case 'R':
      rSeen_ = 1;
      uSeen_ = sSeen_ = 0;
      starCount_ = 0;
      return true;
    case 'U':
    case 'S': {
      const bool kept = rSeen_ == 1;
      if (kept) (byte == 'U' ? uSeen_ : sSeen_) = 1;
      starCount_ = 0;
      return kept;
    }
    default:
      ClearDetector();
      return false;
  }
}

// Only bytes that can belong to a call mark one in progress (call state 2) and keep the listen
// going; noise neither holds back the other ports' finished calls nor keeps the line from being
// re-armed.
void CAlarmPortSession::OnListenStep() {
  ProgressReset(1);
  std::uint8_t byte = 0;
  for (int n = 0; n < kMaxListenBytesPerTick && !uSeen_ && !sSeen_ && starCount_ < kStarsForCapture; ++n) {
    if (ReadPort(&byte, 1, false, false) == 0) break;
    if (DetectByte(byte)) {
      stepTicks_ = 0;
      callState_ = CallState::kAnswering;
    } else if (callState_ == CallState::kAnswering) {
      callState_ = CallState::kIdle;
    }
  }
  if (uSeen_ || sSeen_) {
    const bool report = uSeen_ != 0;
    DisableTicks();
    stepTicks_ = 0;
    for (int reads = 0; reads < kMaxEmptyingReads; ++reads) {
      if (ReadPort(receiveBuffer_.data(), kMaxRead, false, false) == 0) break;
    }
    callState_ = CallState::kDetected;
    ClearDetector();
    report ? StartAnswerU() : StartAnswerS();
  } else if (starCount_ >= kStarsForCapture) {
    ClearDetector();
    StartCapture();
  }
}

void CAlarmPortSession::StartAnswerU() { StartAnswer(SessionStep::kAnswerU); }
void CAlarmPortSession::StartAnswerS() { StartAnswer(SessionStep::kAnswerS); }
void CAlarmPortSession::StartCapture() { StartAnswer(SessionStep::kCaptureOnly); }

void CAlarmPortSession::StartAnswer(int firstStep) {
  callRecord_.reset();
  callState_ = CallState::kAnswering;
  script_.fill(SessionStep::kCallFinished);
  script_[0] = static_cast<std::int8_t>(firstStep);
  AppendHangUpSteps(1);
  sessionIndex_ = -1;
  ShowStatus(Text(kTextAnswering));
  RunScript();
}

bool CAlarmPortSession::OnStep(int step, bool& continueAtOnce) {
  continueAtOnce = false;
  switch (step) {
    case SessionStep::kAnswerU: SendAnswer("U", 0); return true;
    case SessionStep::kAnswerS: SendAnswer("S", 1500); return true;
    case SessionStep::kCaptureOnly: CaptureOnly(); return true;
    default: return false;
  }
}

int CAlarmPortSession::AnswerTimeoutSeconds() const { return deviceType_ == 17 ? 40 : 6; }

// The answer character, then the logger's report captured until the line is silent.
void CAlarmPortSession::SendAnswer(const char* answer, int leadDelayMs) {
  TransactionKindRecord kind;
  kind.kind = 10;
  TransactionRecord t;
  t.command = reinterpret_cast<const std::uint8_t*>(answer);
  t.commandLength = 1;
  t.kind = &kind;
  t.stepTimeoutSeconds = AnswerTimeoutSeconds();
  t.expectedBytes = 1;
  t.pacingMs = 250;
  t.leadDelayMs = leadDelayMs;
  t.pacingChangeIndex = 1000;
  t.laterPacingMs = 1500;
  StartTransaction(t);
}

void CAlarmPortSession::CaptureOnly() {
  TransactionKindRecord kind;
  kind.kind = 21;
  TransactionRecord t;
  t.kind = &kind;
  t.stepTimeoutSeconds = AnswerTimeoutSeconds();
  t.expectedBytes = 1;
  StartTransaction(t);
}

void CAlarmPortSession::Abort() {
  CPortSession::Abort();
  ClearDetector();
  ClearScript();
}

}  // namespace korv
