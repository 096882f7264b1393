#pragma once
// CSerialCommsWnd: the engine of one port together with the timer that drives its tick. One
// QTimer per port on the GUI thread; its logical timer id is the port index + 10. The timer
// starts at 1000 ms with the first transaction and then follows the engine: 100 ms, 50 ms
// during delay steps. While ticks are disabled the timer keeps running and its ticks are
// ignored. Progress events go to an attached progress strip.

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include "comms/LoggerComms.h"
#include "comms/ProgressSink.h"

namespace korv {

class CProgressStrip;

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

  // The port status bar's strip, or none. The window notices a strip widget that is deleted.
  void SetProgressStrip(CProgressStrip* strip);
  // Any other sink (tests, other owners), or none.
  void SetProgressSink(IProgressSink* sink);
  IProgressSink* ProgressSink() const { return progressStrip_; }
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
  IProgressSink* progressStrip_ = nullptr;
  std::unique_ptr<IProgressSink> stripAdapter_;
  int timerId_;
  bool ticksEnabled_ = false;
  bool timerStarted_ = false;
  int interval_ = 0;
  QTimer timer_;
};

}  // namespace korv
