// The frame's side of the ports: the sessions, the start-up behind the Opening Ports dialog,
// the once-a-second polling (through the session poller), the Abort of a bar and the bars.
#include <QApplication>
#include <QScreen>
#include <QScrollBar>

#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/OpeningPortsDialog.h"
#include "app/gui/frame/PortBarArea.h"
#include "app/gui/frame/PortTexts.h"
#include "app/gui/frame/WindowPlacement.h"
#include "comms/SessionContextFromApp.h"
#include "store/settings/AppSettings.h"
#include "store/tables/BaudCodes.h"

namespace korv {
namespace {
constexpr int kTextWaiting = 826;
constexpr int kTextNoReply = 762;
constexpr int kTextAborting = 838;
}  // namespace

// The state bytes of the frame's own sessions.
class CMainFrame::SessionLines final : public IPortLines {
 public:
  explicit SessionLines(const CMainFrame& frame) : frame_(frame) {}
  bool HasSession(int port) const override { return frame_.Session(port) != nullptr; }
  int State(int port) const override { return frame_.Session(port)->State(); }
  int OpenResult(int port) const override { return frame_.Session(port)->OpenResult(); }
  int LineType(int port) const override { return frame_.Session(port)->LineType(); }
  int ModemNoReplyCount(int port) const override { return frame_.Session(port)->GetModemNoReplyCount(); }
  void StartAll() override {
    for (int port = 0; port < kSettingsPortCount; ++port) {
      if (CAlarmPortSession* s = frame_.Session(port)) s->Start();
    }
  }

 private:
  const CMainFrame& frame_;
};

CAlarmPortSession* CMainFrame::Session(int port) const {
  return port >= 0 && port < kSettingsPortCount ? sessions_[static_cast<std::size_t>(port)].get() : nullptr;
}

CPortStatusBar* CMainFrame::Bar(int port) const {
  return port >= 0 && port < kSettingsPortCount ? bars_[static_cast<std::size_t>(port)].data() : nullptr;
}

QScrollBar* CMainFrame::PortScrollBar() const { return barArea_->ScrollBar(); }

std::vector<int> CMainFrame::PortsInUse() const {
  std::vector<int> ports;
  if (Mode() == kModeRemote) return ports;
  for (int port = 0; port < kSettingsPortCount; ++port) {
    if (GetPortTableEntry(settings_.GetRecord(), port).inUse == 1) ports.push_back(port);
  }
  return ports;
}

void CMainFrame::CreateSessions() {
  for (int port : PortsInUse()) {
    auto session = context_.makeSession ? context_.makeSession(port)
                                        : MakeAlarmPortSession(port, SessionContextFromApp(settings_, texts_));
    if (session) session->SetErrorReport(&errorReport_);
    poller_.SetSession(port, session.get());
    sessions_[static_cast<std::size_t>(port)] = std::move(session);
  }
  poller_.SetCallHandler([this](const FinishedCall& call) { OnFinishedCall(call); });
  if (!lines_) lines_ = std::make_unique<SessionLines>(*this);
}

// A finished call's capture: the report parser when the answer was "U" (or the capture only),
// then the line parser when it was "S"; a script holding both runs both on the bytes the poller
// read once at the hand-over.
void CMainFrame::OnFinishedCall(const FinishedCall& call) {
  if (call.report) core_->ParseReport(call.port, call.capturePath, call.capture);
  if (call.alarmLines) core_->ParseAlarmLines(call.port, call.capturePath, call.capture);
}

void CMainFrame::StartAllSessions() {
  if (lines_) lines_->StartAll();
}

int CMainFrame::RunPortStartup(int newDay) {
  switch (portStartState_) {
    case PortStart::kWaiting:
      if (portStartRequested_) {
        portStartRequested_ = 0;
        OpenPortsDialog();
        portStartState_ = PortStart::kOpening;
      }
      return 0;
    case PortStart::kOpening:
      WatchOpeningPorts();
      return 0;
    case PortStart::kAllOpen:
    case PortStart::kWithErrors:
      if (openingPortsDialog_ && openingPortsDialog_->CountSecond()) openingPortsDialog_->accept();
      return 0;
    case PortStart::kRunning:
      return PollSessions(newDay);
    default:
      return 0;
  }
}

void CMainFrame::OpenPortsDialog() {
  COpeningPortsDialog::Actions actions;
  actions.startSessions = [this] { StartAllSessions(); };
  actions.continued = [this] { EndPortStart(); };
  actions.aborted = [this] { close(); };
  openingPortsDialog_ = new COpeningPortsDialog(*icons_, texts_, std::move(actions), this);
  openingPortsDialog_->InitDialog(PortsInUse());
  openingPortsDialog_->adjustSize();
  // Centred over the window, and wholly on the screen whatever the window's size.
  const QRect available = screen() ? screen()->availableGeometry() : geometry();
  const QSize size = openingPortsDialog_->frameGeometry().size();
  openingPortsDialog_->move(CentredOnScreen(geometry(), size, available).topLeft());
  for (int port = 0; port < kSettingsPortCount; ++port) {
    if (!lines_ || !lines_->HasSession(port)) continue;
    const PortTableEntry entry = GetPortTableEntry(settings_.GetRecord(), port);
    openingPortsDialog_->SetRowBaud(port, BaudFromCode(entry.baudCode));
    openingPortsDialog_->SetRowText(port, DeviceTypeText(texts_, entry.deviceType));
  }
  openingPortsDialog_->show();
}

// The failed look, with the failed image in the status line too: the ready image a bar starts
// with would say the opposite of the error text beside it.
void CMainFrame::ShowBarFailed(CPortStatusBar& bar) {
  bar.SetStatus("", CPortStatusBar::kFailedImage);
  bar.ShowFailed();
}

void CMainFrame::ShowPortStatus(int port, int image, int textNumber) {
  if (CPortStatusBar* bar = Bar(port)) {
    bar->SetStatus("", image);
    bar->SetStatusText(Text(textNumber));
  }
}

// One second while the ports open: failed ports show why, open ones that they wait for calls;
// once none is still opening the dialog shows the outcome.
void CMainFrame::WatchOpeningPorts() {
  int opening = 0, failed = 0, opened = 0;
  for (int port = 0; port < kSettingsPortCount; ++port) {
    if (!lines_ || !lines_->HasSession(port)) continue;
    const int state = lines_->State(port);
    if (state == 0 || state == 1) {
      ++opening;
    } else if (state == 255) {
      ++failed;
      const std::string text = PortErrorText(texts_, port, lines_->OpenResult(port));
      if (CPortStatusBar* bar = Bar(port)) {
        bar->SetStatusText(text);
        ShowBarFailed(*bar);
      }
      if (openingPortsDialog_) {
        openingPortsDialog_->SetRowText(port, text);
        openingPortsDialog_->SetRowFailed(port);
      }
    } else {
      ++opened;
      ShowPortStatus(port, CPortStatusBar::kReadyImage, kTextWaiting);
      if (CPortStatusBar* bar = Bar(port)) bar->ShowOpened();
      if (openingPortsDialog_ && lines_->LineType(port) == 0 && lines_->ModemNoReplyCount(port) > 0) {
        const int deviceType = GetPortTableEntry(settings_.GetRecord(), port).deviceType;
        openingPortsDialog_->SetRowText(port, DeviceTypeText(texts_, deviceType) + " - " + Text(kTextNoReply));
      }
    }
  }
  if (opening > 0) return;
  portStartState_ = failed > 0 || opened == 0 ? PortStart::kWithErrors : PortStart::kAllOpen;
  if (openingPortsDialog_) openingPortsDialog_->SetFinished(portStartState_);
}

void CMainFrame::EndPortStart() {
  portStartState_ = PortStart::kRunning;
  // Continue may be what called here, so the dialog goes once its own handler has returned.
  if (openingPortsDialog_) openingPortsDialog_->deleteLater();
  openingPortsDialog_ = nullptr;
}

int CMainFrame::PollSessions(int newDay) { return poller_.Poll(newDay != 0); }

// Abort on a port's bar ends the call that line is answering.
void CMainFrame::OnAbort(int port) {
  CAlarmPortSession* s = Session(port);
  if (!s || s->State() != SessionState::kReady || s->GetCallState() != CallState::kAnswering) return;
  s->RequestAbort();
  if (CPortStatusBar* bar = Bar(port)) bar->SetStatusText(Text(kTextAborting));
}

// The bars are made once, with the frame, and live as long as their sessions: a bar keeps what
// its session and the frame last wrote (a failed port's reason above all) over minimise and
// restore, and goes on taking the session's news while the window is minimised.
void CMainFrame::CreatePortBars() {
  if (Mode() == kModeRemote) return;
  const std::vector<int> ports = PortsInUse();
  if (ports.size() > 1) barArea_->CreateScrollBar();
  for (int port : ports) {
    const PortTableEntry entry = GetPortTableEntry(settings_.GetRecord(), port);
    auto* bar = new CPortStatusBar(barArea_, *icons_, port, texts_);
    connect(bar, &CPortStatusBar::AbortClicked, this, &CMainFrame::OnAbort);
    bar->SetBaudText(BaudFromCode(entry.baudCode));
    if (CAlarmPortSession* s = Session(port)) {
      if (s->Baud() > 0) bar->SetBaudText(s->Baud());
      s->SetStatusBar(bar);
      s->SetProgressStrip(bar->ProgressStrip());
    }
    bar->SetDeviceText(DeviceTypeText(texts_, entry.deviceType));
    barArea_->AddBar(bar, port);
    bars_[static_cast<std::size_t>(port)] = bar;
  }
}

}  // namespace korv
