#include "comms/SerialCommsWnd.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "comms/ProgressStrip.h"

namespace korv {

namespace {

// The status bar's strip as a progress sink; a strip widget that is gone counts as none.
class StripSink final : public IProgressSink {
 public:
  explicit StripSink(CProgressStrip* strip) : strip_(strip) {}
  void Reset(int cells) override {
    if (strip_) strip_->Reset(cells);
  }
  void AppendCell(int colour) override {
    if (strip_) strip_->AppendCell(colour);
  }
  void FillTo(int colour, int count, int flag) override {
    if (strip_) strip_->FillTo(colour, count, flag);
  }
  int Position() const override { return strip_ ? strip_->Position() : 1; }
  int Capacity() const override { return strip_ ? strip_->Capacity() : 1; }

 private:
  QPointer<CProgressStrip> strip_;
};

}  // namespace

CSerialCommsWnd::CSerialCommsWnd(int portIndex, int deviceType, const CommsEnvironment& env, QObject* parent)
    : QObject(parent), CLoggerComms(deviceType, env), timerId_(portIndex + 10) {
  SetPortIndex(portIndex);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(timerId_); });
}

CSerialCommsWnd::~CSerialCommsWnd() { timer_.stop(); }

int CSerialCommsWnd::StartTimer(int ms) {
  timerStarted_ = true;
  timer_.start(ms);
  if (!timer_.isActive()) {
    // Only a program with widgets can ask; without them the engine simply gets no ticks.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    return QMessageBox::warning(nullptr, QStringLiteral("SerialComms"),
                                QStringLiteral("Not enough timers available for this window."));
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

void CSerialCommsWnd::SetProgressStrip(CProgressStrip* strip) {
  stripAdapter_ = strip ? std::make_unique<StripSink>(strip) : nullptr;
  progressStrip_ = stripAdapter_.get();
}

void CSerialCommsWnd::SetProgressSink(IProgressSink* sink) {
  stripAdapter_.reset();
  progressStrip_ = sink;
}

void CSerialCommsWnd::ProgressReset(int cells) {
  if (progressStrip_) progressStrip_->Reset(cells);
}

void CSerialCommsWnd::ProgressStep(int colour) {
  if (progressStrip_) progressStrip_->AppendCell(colour);
}

void CSerialCommsWnd::ProgressFill(int colour, int count) {
  if (progressStrip_) progressStrip_->FillTo(colour, count, 0);
}

int CSerialCommsWnd::ProgressPosition() const { return progressStrip_ ? progressStrip_->Position() : 1; }

int CSerialCommsWnd::ProgressCapacity() const { return progressStrip_ ? progressStrip_->Capacity() : 1; }

void CSerialCommsWnd::OnStatusNote(const std::string& text) {
  emit statusNote(PortIndex(), QString::fromUtf8(text.c_str()));
}

}  // namespace korv
