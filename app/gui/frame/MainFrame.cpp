// The frame's construction, its objects' order of destruction, the window interface of the
// alarm core, the title, the count and the rights, and the client area: the port bars above the
// alarm view and the help bar beside them.
#include "app/gui/frame/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>

#include <algorithm>
#include <QScreen>
#include <QVBoxLayout>

#include "app/gui/frame/FrameMenus.h"
#include "app/gui/frame/FrameStatusBar.h"
#include "app/gui/frame/CommandIds.h"
#include "app/gui/frame/OpeningPortsDialog.h"
#include "app/gui/frame/AlarmIconPortImages.h"
#include "app/gui/frame/HelpBarToolTips.h"
#include "app/gui/frame/PortBarArea.h"
#include "app/gui/frame/ProgramIcon.h"
#include "app/gui/frame/WindowPlacement.h"
#include "app/gui/dialogs/HelpBar.h"
#include "app/gui/dialogs/HelpBarLayout.h"
#include "app/gui/dialogs/LinkStatic.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/grid/AlarmIconList.h"
#include "app/gui/grid/KorvaneView.h"
#include "platform/launcher/ProgramLauncher.h"
#include "store/files/FolderJoin.h"
#include "store/settings/AppSettings.h"
#include "store/settings/SettingsRecord.h"
#include "store/tables/VersionText.h"
#include "store/text/LanguageLoader.h"
#include "store/text/LanguageTable.h"
#include "store/users/UserStore.h"

namespace korv {
namespace {
constexpr int kCountLabelText = 911;  // the count pane's label

// The clock pane's format: a blank, the configured date format, two blanks and the time.
std::string ClockFormat(const CAppSettings& settings) {
  return std::string(" ") + settings.GetDateFormat() + "  %H:%M:%S";
}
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
  timeFormat_ = ClockFormat(settings_);
  settingsTaken_ = !context_.waitForSettings;
  now_ = context_.programSeconds();
  ComputeMidnight();

  core_ = std::make_unique<CAlarmCore>(AlarmCoreSettingsFromApp(settings_, texts_, Mode()), texts_, *this,
                                       context_.siteLookups);
  menus_ = std::make_unique<CFrameMenus>(*this, texts_);
  panes_ = new CFrameStatusBar(this, texts_);
  setStatusBar(panes_);
  flash_ = std::make_unique<CWindowFlash>(*this, *panes_, UiText(texts_, kCountLabelText));
  BuildClientArea();
  ConnectCommands();

  UpdateTitle();
  connect(&timer_, &QTimer::timeout, this, &CMainFrame::OnTimer);
  timer_.start(kTimerMs);

  lines_ = context_.lines ? std::move(context_.lines) : nullptr;
  if (Mode() != kModeRemote) CreateSessions();
  CreatePortBars();
  if (Mode() == kModeRemote) EndPortStart();
  if (QScreen* screen = this->screen()) PlaceFirstWindow(*this, screen->availableGeometry());
  // The program's icon is the application's: every window of the program shows it, the frame
  // and the dialogs it owns as much as those shown without an owner (the configuration
  // library's dialogs, the boxes of the start).
  QApplication::setWindowIcon(ProgramIcon());
  if (SettingU8(settings_.GetRecord(), SettingsField::showHelpBar) != 0) {
    ShowHelpBar();
  } else {
    HideHelpBar();
  }
}

// The port bars above the alarm view, the help bar at the right of both.
void CMainFrame::BuildClientArea() {
  if (!context_.prompts.boxes) {
    ownBoxes_ = std::make_unique<CQtMessageBoxes>();
    context_.prompts.boxes = ownBoxes_.get();
  }
  boxes_ = context_.prompts.boxes;
  if (!context_.launcher) ownLauncher_ = std::make_unique<CProcessLauncher>();
  launcher_ = context_.launcher ? context_.launcher : ownLauncher_.get();
  if (!context_.linkOpener) ownLinkOpener_ = std::make_unique<CDesktopLinkOpener>();
  linkOpener_ = context_.linkOpener ? context_.linkOpener : ownLinkOpener_.get();

  auto* central = new QWidget(this);
  auto* alarms = new QWidget(central);  // a widget of its own, so a maximised help bar hides it whole
  alarms->setObjectName(QStringLiteral("AlarmArea"));
  auto* column = new QVBoxLayout(alarms);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  barArea_ = new CPortBarArea(alarms);
  column->addWidget(barArea_);
  view_ = new CKorvaneView(*this, texts_, *iconList_, context_.prompts, alarms);
  view_->setObjectName(QStringLiteral("AlarmView"));
  column->addWidget(view_, 1);

  const HelpBarTexts helpTexts{UiText(texts_, Mode() == kModeRemote ? 971 : 790),
                               UiText(texts_, 723),
                               UiText(texts_, 724),
                               UiText(texts_, 725),
                               UiText(texts_, 726),
                               UiText(texts_, 729)};
  std::string languageName, extension;
  if (!texts_.ReadLanguageChoice(languageName, extension)) extension.clear();
  // The help lies in the current folder or, as the word files may, beside the program.
  const std::string programFolder = context_.programFolder.empty() ? ProgramFolder() : context_.programFolder;
  helpBar_ = new CHelpBar(helpTexts, HelpBarFiles{{settings_.WorkingFolder(), programFolder}, extension}, central);
  new CHelpBarToolTips(*helpBar_, texts_);  // the help bar owns it
  new CHelpBarLayout(*central, *alarms, *helpBar_);
  setCentralWidget(central);
}

CMainFrame::~CMainFrame() {
  timer_.stop();
  delete openingPortsDialog_.data();
  CloseSessions();
  barArea_->DeleteScrollBar();
  delete view_;  // it draws from the icon list and shows the core's list: it goes before both
  view_ = nullptr;
  iconList_.reset();
  core_.reset();  // the exchange file, the message store and the alarm list
  storeWatcher_.reset();
  delete helpBar_;
  helpBar_ = nullptr;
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
  flash_->SetTitle(FromStored(Text(Mode() == kModeRemote ? 970 : 788) + " " + GetVersionText()));
}

void CMainFrame::UpdateAlarmCount() { core_->UpdateAlarmCount(); }

void CMainFrame::ApplyRights() { menus_->ApplyAcknowledgeRight(MayAcknowledgeAndDelete()); }

int CMainFrame::RequestPortStart() {
  if (Mode() != kModeRemote) portStartRequested_ = 1;
  return 1;
}

// The alarm store is watched from the first alarm list on; the view polls before each reload,
// so that the change a reload reads is not reported again. The store watched is the one the
// settings in force name (the list being replaced may still have another).
void CMainFrame::PollStoreWatcher() {
  if (storeWatcher_ && storeWatcher_->GetName(0) != StorePathInForce()) storeWatcher_.reset();
  if (!storeWatcher_) {
    storeWatcher_ = std::make_unique<CWatchedFileList>();
    storeWatcher_->Add(StorePathInForce(), false);
    storeWatcher_->SetEnabled(true);
  }
  storeWatcher_->Poll();
}

std::string CMainFrame::StorePathInForce() const {
  return JoinFolder(core_->Settings().list.dataFolder, kAlarmStoreFileName);
}

bool CMainFrame::ReloadAlarms() { return view_->ReloadAlarms(); }

void CMainFrame::ShowStoreNotice(const QString& text) { panes_->SetNotice(CFrameStatusBar::NoticeSlot::kStore, text); }

void CMainFrame::ShowFilesWait(const QString& text, const QString& notice) {
  panes_->SetNotice(CFrameStatusBar::NoticeSlot::kFiles, notice);
  view_->ShowFilesWait(text);
}

// The core is given the settings again rather than made again: it holds what a change must not
// lose (the alarms waiting for the store, the e-mails being sent) and the grid shows its list.
void CMainFrame::TakeSettings() {
  timeFormat_ = ClockFormat(settings_);
  core_->TakeSettings(AlarmCoreSettingsFromApp(settings_, texts_, Mode()));
  settingsTaken_ = true;
  ReloadAlarms();
  UpdateAlarmCount();
  UpdateClockPane();
}

void CMainFrame::TakeStartSettings() {
  timeFormat_ = ClockFormat(settings_);
  const bool anyPort = std::any_of(sessions_.begin(), sessions_.end(), [](const auto& s) { return s != nullptr; }) ||
                       std::any_of(bars_.begin(), bars_.end(), [](const auto& bar) { return !bar.isNull(); });
  if (Mode() != kModeRemote && !anyPort) {
    CreateSessions();
    CreatePortBars();
  }
  if (SettingU8(settings_.GetRecord(), SettingsField::showHelpBar) != 0) {
    ShowHelpBar();
  } else {
    HideHelpBar();
  }
  UpdateClockPane();
}

int CMainFrame::AlarmRowCount() const { return std::max(0, view_->Grid().GetRowCount() - 1); }

// ---- the alarm core's window: the view shows each change ----

void CMainFrame::AddAlarmRow(const AlarmListNode& node) { view_->AddAlarmRow(node); }

void CMainFrame::UpdateAlarmRow(const AlarmListNode& node) { view_->UpdateAlarmRow(node); }

void CMainFrame::RemoveAlarmRow(const AlarmListNode& node) { view_->RemoveAlarmRow(node); }

// Before the store was first read there is no count: the pane says so rather than show a 0.
void CMainFrame::SetUnacknowledgedCount(int count) {
  unacknowledgedCount_ = count < 0 ? 0 : count;
  if (view_->StoreRead()) {
    panes_->SetCount(unacknowledgedCount_);
  } else {
    panes_->SetCountUnread();
  }
}

void CMainFrame::SetPortStatusText(int port, const std::string& text) {
  if (CPortStatusBar* bar = Bar(port)) bar->SetStatusText(text);
}

}  // namespace korv
