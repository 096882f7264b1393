// The frame's construction, its objects' order of destruction, the window interface of the
// alarm core, the title, the count and the rights.
#include "app/gui/frame/MainFrame.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/gui/frame/FrameMenus.h"
#include "app/gui/frame/FrameStatusBar.h"
#include "app/gui/frame/CommandIds.h"
#include "app/gui/frame/OpeningPortsDialog.h"
#include "app/gui/frame/AlarmIconPortImages.h"
#include "app/gui/frame/PortBarArea.h"
#include "store/settings/AppSettings.h"
#include "store/tables/VersionText.h"
#include "store/text/LanguageTable.h"
#include "store/users/UserStore.h"

namespace korv {
namespace {
constexpr int kAlarmRightsSection = 5;
constexpr int kAcknowledgeRight = 1;
constexpr int kInitialWidth = 900;
constexpr int kInitialHeight = 600;
}  // namespace

CMainFrame::CMainFrame(FrameContext context)
    : context_(std::move(context)),
      settings_(*context_.settings),
      texts_(*context_.texts),
      users_(*context_.users),
      errorReport_(this),
      poller_(texts_, context_.wait) {
  setObjectName(QStringLiteral("MainFrame"));
  CAppSettings& settings = settings_;
  if (!context_.programSeconds) context_.programSeconds = [&settings] { return settings.GetLocalTime(nullptr, 0); };
  if (!context_.clockPaneSeconds) {
    context_.clockPaneSeconds = [&settings] { return settings.GetLocalTime(nullptr, settings.GetTimeOffset()); };
  }
  if (!context_.monotonic) context_.monotonic = [] { return CSoundRepeat::Clock::now(); };
  if (!context_.alert) context_.alert = MakeSystemAlarmAlert();
  iconList_ = std::make_unique<CAlarmIconList>();
  icons_ = context_.icons ? std::move(context_.icons) : std::make_unique<CAlarmIconPortImages>(*iconList_);
  timeFormat_ = std::string(" ") + settings_.GetDateFormat() + "  %H:%M:%S";
  now_ = context_.programSeconds();
  ComputeMidnight();

  core_ = std::make_unique<CAlarmCore>(AlarmCoreSettingsFromApp(settings_, texts_, Mode()), texts_, *this,
                                       context_.siteLookups);
  menus_ = std::make_unique<CFrameMenus>(*this, texts_);
  connect(menus_->Action(CommandId::kExit), &QAction::triggered, this, &QWidget::close);
  panes_ = new CFrameStatusBar(this, texts_);
  setStatusBar(panes_);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  barArea_ = new CPortBarArea(central);
  layout->addWidget(barArea_);
  viewPlaceholder_ = new QLabel(central);  // the alarm grid's place
  viewPlaceholder_->setObjectName(QStringLiteral("AlarmView"));
  viewPlaceholder_->setAlignment(Qt::AlignCenter);
  viewPlaceholder_->setFrameShape(QFrame::StyledPanel);
  viewPlaceholder_->setAutoFillBackground(true);
  viewPlaceholder_->setBackgroundRole(QPalette::Base);
  layout->addWidget(viewPlaceholder_, 1);
  setCentralWidget(central);

  UpdateTitle();
  connect(&timer_, &QTimer::timeout, this, &CMainFrame::OnTimer);
  timer_.start(kTimerMs);

  lines_ = context_.lines ? std::move(context_.lines) : nullptr;
  if (Mode() != kModeRemote) CreateSessions();
  CreatePortBars(false);
  if (Mode() == kModeRemote) EndPortStart();
  resize(kInitialWidth, kInitialHeight);
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

CMainFrame::~CMainFrame() {
  timer_.stop();
  delete openingPortsDialog_.data();
  CloseSessions();
  barArea_->DeleteScrollBar();
  core_.reset();  // the exchange file, the message store and the alarm list
  storeWatcher_.reset();
}

const std::string& CMainFrame::Text(int n) const { return texts_.GetText(n); }

// Before the sessions go, every modem line is reset together (one wait for all of them); then
// each port's bar and session go, in port order.
void CMainFrame::CloseSessions() {
  if (sessionsClosed_) return;
  sessionsClosed_ = true;
  std::vector<CPortSession*> open;
  for (auto& s : sessions_) {
    if (s) open.push_back(s.get());
  }
  ResetModemLinesOnClose(open);
  for (int port = 0; port < kSettingsPortCount; ++port) {
    delete bars_[static_cast<std::size_t>(port)].data();
    poller_.SetSession(port, nullptr);
    sessions_[static_cast<std::size_t>(port)].reset();
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  timer_.stop();
  delete openingPortsDialog_.data();
  CloseSessions();
  event->accept();
}

void CMainFrame::UpdateTitle() {
  setWindowTitle(StoredText(Text(Mode() == kModeRemote ? 970 : 788) + " " + GetVersionText()));
}

void CMainFrame::UpdateAlarmCount() { core_->UpdateAlarmCount(); }

void CMainFrame::ApplyRights() {
  menus_->ApplyAcknowledgeRight(users_.GetRight(kAlarmRightsSection, kAcknowledgeRight) == 1);
}

int CMainFrame::RequestPortStart() {
  if (Mode() != kModeRemote) portStartRequested_ = 1;
  return 1;
}

void CMainFrame::PollStoreWatcher() {
  if (storeWatcher_) storeWatcher_->Poll();
}

// The alarm view's reload, until the grid takes it over: a new list through the display filter.
void CMainFrame::ReloadAlarms() {
  std::unique_ptr<CAlarmList> list = core_->NewAlarmList();
  if (!storeWatcher_) {
    storeWatcher_ = std::make_unique<CWatchedFileList>();
    storeWatcher_->Add(list->StorePath(), false);
    storeWatcher_->SetEnabled(true);
  }
  const AlarmDisplaySettings& d = settings_.GetDisplaySettings();
  static constexpr std::int64_t kPeriodDays[] = {1, 7, 31, 93, 186, 372};
  const bool takeUnacknowledged = d.displayMode == 0 || d.showAllUnacknowledged != 0;
  const bool takePeriod = d.displayMode == 1;
  std::int64_t periodSeconds = 0;
  if (takePeriod && d.periodCode < 6) periodSeconds = kPeriodDays[d.periodCode] * kSecondsPerDay;
  if (takePeriod && d.periodCode == 6) periodSeconds = static_cast<std::int64_t>(d.nDays) * kSecondsPerDay;
  PollStoreWatcher();
  list->Load(takeUnacknowledged, takePeriod, periodSeconds, midnight_);
  alarmRows_ = list->GetCount();
  core_->SetAlarmList(std::move(list));
  viewPlaceholder_->setText(QString::number(alarmRows_));
}

// ---- the alarm core's window ----

void CMainFrame::AddAlarmRow(const AlarmListNode& /*node*/) {
  ++alarmRows_;
  viewPlaceholder_->setText(QString::number(alarmRows_));
}

void CMainFrame::UpdateAlarmRow(const AlarmListNode& /*node*/) {}

void CMainFrame::RemoveAlarmRow(const AlarmListNode& /*node*/) {
  if (alarmRows_ > 0) --alarmRows_;
  viewPlaceholder_->setText(QString::number(alarmRows_));
}

void CMainFrame::SetUnacknowledgedCount(int count) {
  unacknowledgedCount_ = count < 0 ? 0 : count;
  panes_->SetCount(unacknowledgedCount_);
}

void CMainFrame::SetPortStatusText(int port, const std::string& text) {
  if (CPortStatusBar* bar = Bar(port)) bar->SetStatusText(text);
}

}  // namespace korv
