// The frame's timer loop: every 500 ms it looks at the program clock, and the work runs once
// per program second.
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <ctime>
#include <filesystem>

#include "app/gui/frame/FrameStatusBar.h"
#include "app/gui/frame/MainFrame.h"
#include "store/files/FolderEntries.h"
#include "store/files/PathLookup.h"
#include "store/settings/AppSettings.h"
#include "store/time/ProgramSeconds.h"

namespace korv {
namespace {
constexpr int kStoreCheckSeconds = 10;  // the store is watched every tenth second outside remote mode
constexpr const char* kUnreadableStore = "ERROR: UNABLE TO READ - ";
}  // namespace

void CMainFrame::OnTimer() {
  const std::int64_t t = context_.programSeconds();
  if (t != now_) {
    now_ = t;
    CalendarTime calendar;
    if (BreakDownSeconds(now_, calendar) && calendar.day != lastDay_) {
      lastDay_ = calendar.day;
      newDay_ = 1;
      ComputeMidnight();
    }
    UpdateClockPane();
    if (settingsTaken_) DataFolderSecond();
    FlashWindow();
    PlaySound();
    WriteStateDump();
  }
  if (closeRequested_) {
    closeRequested_ = false;
    close();
  }
}

// The exchange file, the alarm store, the message store and the ports; last, a reload that an
// earlier second found the store held for (the acknowledgements that waited with it are in the
// store by then).
void CMainFrame::DataFolderSecond() {
  const bool reloadWaited = view_->ReloadWaits();
  CheckExchangeFile();
  if (Mode() == kModeRemote) {
    CheckRemoteStore();
  } else {
    if (now_ % kStoreCheckSeconds == 0) CheckStore();
    core_->WalkMessageStore();
    if (RunPortStartup(newDay_) == 1 && newDay_) newDay_ = 0;
  }
  if (reloadWaited && view_->RetryWaitingReload()) UpdateAlarmCount();
}

void CMainFrame::UpdateClockPane() {
  CalendarTime c;
  if (!BreakDownSeconds(context_.clockPaneSeconds(), c)) return;
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  tm.tm_wday = c.weekday;
  char text[64];
  if (std::strftime(text, sizeof text, timeFormat_.c_str(), &tm) > 0) panes_->SetClockText(QString::fromLatin1(text));
}

void CMainFrame::CheckExchangeFile() {
  COccurrenceFile& exchange = core_->OccurrenceFile();
  if (exchange.Check()) {
    if (Mode() == kModeRemote) {
      ReloadAlarms();
      UpdateAlarmCount();
    } else {
      core_->ApplyRemoteAcknowledgements();
    }
  }
  exchange.Clear();
}

// Remote mode: a change of the shared store refreshes the count and the title; a store that
// cannot be read shows in the title until it can be read again.
void CMainFrame::CheckRemoteStore() {
  if (!storeWatcher_) return;
  if (storeWatcher_->Poll() == 1) {
    UpdateAlarmCount();
    UpdateTitle();
    return;
  }
  const std::string path = storeWatcher_->GetName(0);
  if (StoreReadable(path)) {
    UpdateTitle();
  } else {
    flash_->SetTitle(QString::fromStdString(kUnreadableStore + path));
  }
}

bool CMainFrame::StoreReadable(const std::string& path) const {
  std::error_code error;
  const std::filesystem::path resolved(ResolvePathCase(path));
  if (!std::filesystem::exists(resolved, error)) return false;
  bool regularFile = false;
  ForEachFolderEntry(resolved.parent_path().string(), [&](const std::filesystem::directory_entry& entry) {
    regularFile = entry.is_regular_file(error);
    return !regularFile;
  });
  return regularFile;
}

void CMainFrame::CheckStore() {
  if (storeWatcher_ && storeWatcher_->Poll() == 1) {
    ReloadAlarms();
    UpdateAlarmCount();
  }
}

// The window flashes every other second while alarms wait, and is put back once when none does:
// the desktop's attention request, and the window's own flash, which shows in front too.
void CMainFrame::FlashWindow() {
  if (unacknowledgedCount_ <= 0 && flashPhase_ != 1) return;
  const bool invert = flashPhase_ == 0;
  context_.alert->Flash(*this, invert);
  flash_->Show(invert, unacknowledgedCount_);
  flashPhase_ = 1 - flashPhase_;
}

void CMainFrame::PlaySound() {
  const AlarmDisplaySettings& d = settings_.GetDisplaySettings();
  if (unacknowledgedCount_ <= 0 || d.audibleAlarm == 0) return;
  if (soundRepeat_.Due(context_.monotonic(), d.repeatSeconds)) context_.alert->PlaySound(d.wavPath);
}

void CMainFrame::WriteStateDump() const {
  if (stateDumpPath_.empty()) return;
  QSaveFile file(QString::fromStdString(stateDumpPath_));
  if (!file.open(QIODevice::WriteOnly)) return;
  const QString text = QStringLiteral("rows=%1\ncount=%2\ntitle=%3\nportStart=%4\nnotice=%5\n")
                           .arg(AlarmRowCount())
                           .arg(panes_->PaneText(CFrameStatusBar::kCountPane))
                           .arg(flash_->Title())  // as meant, whichever second it is
                           .arg(portStartState_)
                           .arg(panes_->Notice());
  file.write(text.toUtf8());
  file.commit();
}

}  // namespace korv
