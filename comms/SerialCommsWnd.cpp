/*
 * Binds a logger comms engine to a per-port Qt timer: the timer's timeout calls OnTimer with the
 * port's logical id, which runs the engine tick only while ticks are enabled, and progress calls
 * are forwarded to an attached progress sink when there is one.
 */
#include "comms/SerialCommsWnd.h"

namespace korv {

CSerialCommsWnd::CSerialCommsWnd(int portIndex, int deviceType, const CommsEnvironment& env, QObject* parent)
    : QObject(parent), CLoggerComms(deviceType, env), timerId_(portIndex + 10) {
  SetPortIndex(portIndex);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(timerId_); });
}

CSerialCommsWnd::~CSerialCommsWnd() { timer_.stop(); }

int CSerialCommsWnd::StartTimer(int ms) {
  timerStarted_ = true;
  timer_.start(ms);
  // When the timer did not start, interval_ keeps its old value and the caller gets ShowError's
  // result or 0 instead of the timer id.
  if (!timer_.isActive()) {
    // Without a report the engine simply gets no ticks.
    return errorReport_ ? errorReport_->ShowError("SerialComms", "Not enough timers available for this window.") : 0;
  }
  interval_ = ms;
  return timerId_;
}

bool CSerialCommsWnd::StopTimer() {
  timer_.stop();
  ticksEnabled_ = false;
  return true;
}

void CSerialCommsWnd::EnableTicks() {
  ticksEnabled_ = true;
  if (!timerStarted_) StartTimer(kFirstIntervalMs);
}

void CSerialCommsWnd::DisableTicks() { ticksEnabled_ = false; }

void CSerialCommsWnd::SetTickInterval(int ms) {
  if (ms == interval_) return;
  // StopTimer clears ticksEnabled_, so the flag is saved and restored around the restart.
  const bool enabled = ticksEnabled_;
  StopTimer();
  StartTimer(ms);
  ticksEnabled_ = enabled;
}

void* CSerialCommsWnd::GetWindowHandle() const { return const_cast<CSerialCommsWnd*>(this); }

void CSerialCommsWnd::OnTimer(int id) {
  if (id != timerId_ || !ticksEnabled_) return;
  OnCommsTick();
}

void CSerialCommsWnd::ProgressReset(int cells) {
  if (IProgressSink* sink = ProgressStrip()) sink->Reset(cells);
}

void CSerialCommsWnd::ProgressStep(int colour) {
  if (IProgressSink* sink = ProgressStrip()) sink->AppendCell(colour);
}

void CSerialCommsWnd::ProgressFill(int colour, int count) {
  if (IProgressSink* sink = ProgressStrip()) sink->FillTo(colour, count, 0);
}

int CSerialCommsWnd::ProgressPosition() const {
  const IProgressSink* sink = ProgressStrip();
  // Without a strip, position and capacity are 1, so ReportTimeLeft's moved cells never exceed 15
  // and no estimate is made.
  return sink ? sink->Position() : 1;
}

int CSerialCommsWnd::ProgressCapacity() const {
  const IProgressSink* sink = ProgressStrip();
  return sink ? sink->Capacity() : 1;
}

void CSerialCommsWnd::OnStatusNote(const std::string& text) {
  emit statusNote(PortIndex(), QString::fromUtf8(text.c_str()));
}

}  // namespace korv
