#pragma once
// CSerialCommsWnd: the engine of one port together with the timer that drives its tick. One
// QTimer per port on the GUI thread; its logical timer id is the port index + 10. The timer
// starts at 1000 ms with the first transaction and then follows the engine: 100 ms, 50 ms
// during delay steps. While ticks are disabled the timer keeps running and its ticks are
// ignored. Progress events go to an attached progress sink (the port status bar's strip), and an
// error the operator must see to an attached error report (the window's message box).

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include "comms/ErrorReport.h"
#include "comms/GuardedSink.h"
#include "comms/LoggerComms.h"
#include "comms/ProgressSink.h"

namespace korv {

class CSerialCommsWnd : public QObject, public CLoggerComms {
  Q_OBJECT

 public:
  static constexpr int kFirstIntervalMs = 1000;

  CSerialCommsWnd(int portIndex, int deviceType, const CommsEnvironment& env = DefaultCommsEnvironment(),
                  QObject* parent = nullptr);
  ~CSerialCommsWnd() override;

  int StartTimer(int ms) override;
  bool StopTimer() override;
  void EnableTicks() override;
  void DisableTicks() override;
  void SetTickInterval(int ms) override;
  void* GetWindowHandle() const override;

  // Where progress shows (the port status bar's strip), or none. A strip that is also a QObject
  // counts as none once it is destroyed.
  void SetProgressStrip(IProgressSink* strip) { progressStrip_.Set(strip); }
  IProgressSink* ProgressStrip() const { return progressStrip_.Get(); }
  // Where an error the operator must see goes, or none (the error is then only returned as 0).
  void SetErrorReport(IErrorReport* report) { errorReport_ = report; }
  void ProgressReset(int cells) override;
  void ProgressStep(int colour) override;
  virtual void ProgressFill(int colour, int count);
  int ProgressPosition() const override;
  int ProgressCapacity() const override;

  // The timer's message: the engine ticks for its own timer id while ticks are enabled.
  void OnTimer(int id);

  int TimerId() const { return timerId_; }
  int Interval() const { return interval_; }
  bool TicksEnabled() const { return ticksEnabled_; }
  bool TimerStarted() const { return timerStarted_; }

 signals:
  // A text for the port's status line (see CSerialComms::OnStatusNote).
  void statusNote(int portIndex, const QString& text);

 protected:
  void OnStatusNote(const std::string& text) override;

 private:
  GuardedSink<IProgressSink> progressStrip_;
  IErrorReport* errorReport_ = nullptr;
  int timerId_;
  bool ticksEnabled_ = false;
  bool timerStarted_ = false;
  int interval_ = 0;
  QTimer timer_;
};

}  // namespace korv
