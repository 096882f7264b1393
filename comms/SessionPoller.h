#pragma once
// CSessionPoller: the once-a-second care of the port sessions that the main frame gives them,
// without a window: finished calls are handed over (call state 3 to 4, the capture read and
// passed on, the line reset, call state back to 0) only while no line is answering a call, and
// every idle ready session is made to listen again.

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <string>

#include "comms/AlarmPortSession.h"

namespace korv {

struct FinishedCall {
  int port = 0;
  std::string capturePath;
  std::string capture;      // the capture file's bytes, read once here for the alarm core
  bool report = false;      // a printed report ("U" answer or capture only)
  bool alarmLines = false;  // coded alarm lines ("S" answer)
};

class CSessionPoller : public QObject {
 public:
  static constexpr int kPollMs = 1000;
  static constexpr int kListenSeconds = 5;
  static constexpr int kDtrPulseMs = 250;
  static constexpr std::size_t kMaxCaptureBytes = 16 * 1024 * 1024;

  // texts: the language texts of the status lines it shows.
  explicit CSessionPoller(const CLanguageTable& texts, const WaitEnvironment* wait = nullptr, QObject* parent = nullptr);

  // The session of a port (not owned), or none.
  void SetSession(int port, CAlarmPortSession* session);
  CAlarmPortSession* Session(int port) const;
  void SetCallHandler(std::function<void(const FinishedCall&)> handler) { onCall_ = std::move(handler); }

  // Polls on a timer every second, or stops.
  void Start(int intervalMs = kPollMs);
  void Stop() { timer_.stop(); }

  // One second's work. Returns 1 (and does nothing more) on the first second of a new day with
  // every line quiet, else 0.
  int Poll(bool newDay = false);
  void ProcessFinishedCalls();
  void RearmIdleSessions();
  bool StatusChanged(int port) const { return statusChanged_[static_cast<std::size_t>(port)] != 0; }

 private:
  bool Running(int port) const;
  void HandOver(int port, CAlarmPortSession& s);
  void ResetLines();

  std::array<CAlarmPortSession*, kSettingsPortCount> sessions_{};
  std::array<int, kSettingsPortCount> statusChanged_{};
  std::function<void(const FinishedCall&)> onCall_;
  const CLanguageTable& texts_;
  const WaitEnvironment* wait_;
  QTimer timer_;
};

}  // namespace korv
