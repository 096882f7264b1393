/*
 * Polls every port's session once a second. Ready sessions have any pending status line shown and
 * their call states gathered. Finished calls are handed to the call handler with their capture
 * file read in, and sessions idle at the end step are made to listen again. A hand-over ends with
 * one reset of every running line, so it waits until no line is answering or has a call detected.
 */
#include "comms/SessionPoller.h"

#include "store/text/LanguageTable.h"
#include "store/files/WholeFile.h"

namespace korv {

namespace {
constexpr int kTextWaiting = 826;
constexpr int kTextLineAgain = 830;
constexpr int kReadyImage = 56;
constexpr int kDataImage = 57;

}  // namespace

CSessionPoller::CSessionPoller(const CLanguageTable& texts, const WaitEnvironment* wait, QObject* parent)
    : QObject(parent), texts_(texts), wait_(wait) {
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(false); });
}

void CSessionPoller::SetSession(int port, CAlarmPortSession* session) {
  if (port >= 0 && port < kSettingsPortCount) sessions_[static_cast<std::size_t>(port)] = session;
}

CAlarmPortSession* CSessionPoller::Session(int port) const {
  return port >= 0 && port < kSettingsPortCount ? sessions_[static_cast<std::size_t>(port)] : nullptr;
}

void CSessionPoller::Start(int intervalMs) { timer_.start(intervalMs); }

bool CSessionPoller::Running(int port) const {
  const CAlarmPortSession* s = Session(port);
  return s && s->State() == SessionState::kReady;
}

int CSessionPoller::Poll(bool newDay) {
  bool inProgress = false;
  bool finished = false;
  for (int port = 0; port < kSettingsPortCount; ++port) {
    if (!Running(port)) continue;
    CAlarmPortSession& s = *Session(port);
    if (statusChanged_[static_cast<std::size_t>(port)] == 1) {
      if (IPortStatusSink* status = s.StatusBar()) {
        status->SetStatus("", kDataImage);
        status->SetStatusText(texts_.GetText(kTextLineAgain));
      }
      statusChanged_[static_cast<std::size_t>(port)] = 0;
    }
    const int call = s.GetCallState();
    inProgress = inProgress || call == CallState::kAnswering || call == CallState::kDetected;
    finished = finished || call == CallState::kFinished || call == CallState::kTakenOver;
  }
  // On a new day with every line quiet, this call neither hands over nor re-arms.
  if (!inProgress && !finished && newDay) return 1;
  // The reset drops DTR on every running line and sets each to idle, so it would also cut a call
  // being answered on another line.
  if (finished && !inProgress) ProcessFinishedCalls();
  RearmIdleSessions();
  return 0;
}

void CSessionPoller::HandOver(int port, CAlarmPortSession& s) {
  // Marked taken over before the capture is read and passed on; ResetLines then sets it back to
  // idle.
  s.SetCallState(CallState::kTakenOver);
  FinishedCall call;
  call.port = port;
  call.capturePath = s.CloseCaptureFile();
  const WholeFile capture = ReadWholeFilePlain(call.capturePath, kMaxCaptureBytes);
  call.capture.assign(capture.bytes.begin(), capture.bytes.end());
  call.report = s.HasReportMarker();
  call.alarmLines = s.ScriptHolds(SessionStep::kAnswerS);
  if (onCall_) onCall_(call);
}

void CSessionPoller::ProcessFinishedCalls() {
  for (int port = 0; port < kSettingsPortCount; ++port) {
    if (!Running(port)) continue;
    CAlarmPortSession& s = *Session(port);
    // A session that already holds a call record is not handed over, but the line reset below
    // still runs for it and clears that record.
    if (s.GetCallState() == CallState::kFinished && !s.GetCallRecord()) HandOver(port, s);
  }
  ResetLines();
}

// Every running line is set up again with one DTR pulse for all of them (one wait, not one a
// port), then the modem lines get an "AT".
void CSessionPoller::ResetLines() {
  std::vector<CAlarmPortSession*> running;
  for (int port = 0; port < kSettingsPortCount; ++port) {
    if (Running(port)) running.push_back(Session(port));
  }
  if (running.empty()) return;
  for (CAlarmPortSession* s : running) {
    s->ProgressReset(1);
    s->SetCallState(CallState::kIdle);
    s->SetLineSettings(s->SessionBaud(), s->SessionCrMode(), 0, 0);
    s->SetDtrLevel(false);
  }
  // One wait of kDtrPulseMs serves all lines; with no wait environment the default one is used.
  BusyWait(0, kDtrPulseMs, wait_ ? *wait_ : DefaultWaitEnvironment());
  for (CAlarmPortSession* s : running) {
    s->SetDtrLevel(true);
    if (s->LineType() == 0) s->SendAT();
    if (IPortStatusSink* status = s->StatusBar()) {
      status->SetBaudText(s->SessionBaud());
      status->SetStatus("", kReadyImage);
      status->SetStatusText(texts_.GetText(kTextWaiting));
    }
    s->SetCallRecord(std::nullopt);
  }
}

void CSessionPoller::RearmIdleSessions() {
  for (int port = 0; port < kSettingsPortCount; ++port) {
    if (!Running(port)) continue;
    CAlarmPortSession& s = *Session(port);
    const int call = s.GetCallState();
    // Only sessions whose script has reached the end step and whose call state is idle or 1 are
    // re-armed; the flag makes the next Poll show the line-again text once.
    if (s.CurrentStep() != Step::kEnd || (call != CallState::kIdle && call != 1)) continue;
    s.ClearScript();
    s.Listen(kListenSeconds);
    statusChanged_[static_cast<std::size_t>(port)] = 1;
  }
}

}  // namespace korv
