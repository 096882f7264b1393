#pragma once
// CAlarmPortSession: the session that answers the loggers' calls on one port. While the owner
// keeps it listening it watches the received bytes for a logger's call ("RU", "RS" or five
// '*'), answers "U" or "S" (or nothing to the stars), captures what the logger sends until the
// line is silent, hangs up as the line type says and marks the call finished (call state 3).

#include <memory>

#include "comms/PortSession.h"
#include "comms/GuardedSink.h"
#include "comms/PortStatusSink.h"

namespace korv {

class CAlarmPortSession : public CPortSession {
 public:
  using CPortSession::CPortSession;

  void SetStatusText(const std::string& text) override;
  void SetBaud(int baud) override;
  // Where the port's baud and status show (the window's port status bar), or none. A bar that
  // is also a QObject counts as none once it is destroyed.
  void SetStatusBar(IPortStatusSink* bar) { statusBar_.Set(bar); }
  IPortStatusSink* StatusBar() const { return statusBar_.Get(); }

  void OnListenStep() override;
  void Abort() override;

  // The answers; each builds the answer script (first step, hang-up steps, then 3s) and runs it.
  void StartAnswerU();
  void StartAnswerS();
  void StartCapture();

 protected:
  bool OnStep(int step, bool& continueAtOnce) override;

 private:
  void StartAnswer(int firstStep);
  void SendAnswer(const char* answer, int leadDelayMs);
  void CaptureOnly();
  int AnswerTimeoutSeconds() const;
  bool DetectByte(std::uint8_t byte);
  void ClearDetector();

  std::uint8_t rSeen_ = 0;
  std::uint8_t uSeen_ = 0;
  std::uint8_t sSeen_ = 0;
  int starCount_ = 0;
  GuardedSink<IPortStatusSink> statusBar_;
};

// The session of port p as the main frame makes it: the port table's device type and baud, the
// port record's pulse dialling and modem text, auto-answer on. Null for a port not in use.
std::unique_ptr<CAlarmPortSession> MakeAlarmPortSession(int port, SessionContext context);

}  // namespace korv
