#pragma once
// CMainFrame: the program's main window. It owns the alarm core, the port sessions with their
// poller and bars, and drives them all from one timer: every 500 ms it looks at the program
// clock, and once per program second it updates the clock pane, picks up changes of the
// exchange file and the alarm store, decodes new stored messages, runs the port start-up and
// the session polling, flashes the window and repeats the sound while alarms wait. It is the
// core's window (IAlarmWindow): new rows, the count pane and the ports' status texts. The alarm
// view fills the client area under the port bars, with the help bar beside them; the frame is
// the view's host (IKorvaneViewHost) and carries the commands of menus and tool bar to both.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/core/AlarmCore.h"
#include "app/core/AlarmWindow.h"
#include "app/gui/frame/AlarmAlert.h"
#include "app/gui/frame/MessageBoxErrorReport.h"
#include "app/gui/frame/PortLines.h"
#include "app/gui/frame/ProgramMode.h"
#include "app/gui/frame/SoundRepeat.h"
#include "app/gui/frame/WindowFlash.h"
#include "app/gui/grid/KorvaneView.h"
#include "app/gui/grid/ViewPrompts.h"
#include "app/gui/frame/OpeningPortsDialog.h"
#include "app/gui/frame/PortStatusBar.h"
#include "comms/AlarmPortSession.h"
#include "comms/SessionPoller.h"
#include "store/files/WatchedFileList.h"
#include "store/time/ProgramSeconds.h"

class QLabel;
class QScrollBar;
class QVBoxLayout;

namespace korv {

class CAlarmIconList;
class CAppSettings;
class CFrameMenus;
class CFrameStatusBar;
class CHelpBar;
class ILinkOpener;
class IProgramLauncher;
class CLanguageTable;
class CPortBarArea;
class CUserStore;

// Port start-up states.
namespace PortStart {
constexpr int kWaiting = 0, kOpening = 1, kAllOpen = 2, kRunning = 3, kWithErrors = 255;
}

struct FrameContext {
  CAppSettings* settings = nullptr;  // required, as are the texts and the user store
  const CLanguageTable* texts = nullptr;
  const CUserStore* users = nullptr;
  ProgramModeInfo mode;
  // Program seconds of the timer loop (local time without offset); empty: the settings' clock.
  std::function<std::int64_t()> programSeconds;
  // Program seconds the clock pane shows (with the configured offset); empty: the settings'.
  std::function<std::int64_t()> clockPaneSeconds;
  // The sound's repeat interval is counted on it; empty: the steady clock.
  std::function<CSoundRepeat::Clock::time_point()> monotonic;
  std::unique_ptr<IAlarmAlert> alert;  // null: the desktop's
  // The session of a port in use; empty: the one the port table describes.
  std::function<std::unique_ptr<CAlarmPortSession>(int port)> makeSession;
  std::unique_ptr<IPortLines> lines;   // null: the sessions' own states
  CAlarmCore::SiteLookupFactory siteLookups;
  const WaitEnvironment* wait = nullptr;  // of the line reset after a hand-over
  std::unique_ptr<IPortIconProvider> icons;  // null: the alarm icon list's
  // The boxes, file dialog and menu of the view and the frame's commands; null members: Qt's.
  ViewPromptSet prompts;
  IProgramLauncher* launcher = nullptr;  // of the graph viewer; null: a detached process
  ILinkOpener* linkOpener = nullptr;     // of the support dialog's links; null: the desktop's
  // The program's own folder, where the help text and its logo are looked for after the
  // current folder; empty: the running program's.
  std::string programFolder;
  // The start settles the settings after the window is made (the logon, the site database
  // check): until TakeSettings the timer seconds leave the data folder's files alone, so that no
  // alarm is stored, forwarded or exchanged by settings about to change.
  bool waitForSettings = false;
};

class CMainFrame : public QMainWindow, public IAlarmWindow, public IKorvaneViewHost {
  Q_OBJECT

 public:
  static constexpr int kTimerMs = 500;

  explicit CMainFrame(FrameContext context);
  ~CMainFrame() override;

  // ---- timer loop ----
  void OnTimer();
  std::int64_t Now() const { return now_; }
  std::int64_t Midnight() const override { return midnight_; }
  bool NewDay() const { return newDay_ != 0; }
  int FlashPhase() const { return flashPhase_; }
  // The title the frame means, without the flash's count in front of it.
  const QString& Title() const { return flash_->Title(); }

  // ---- start-up and commands ----
  int RequestPortStart();
  void ApplyRights();
  void UpdateTitle();
  void UpdateAlarmCount() override;
  int UnacknowledgedCount() const { return unacknowledgedCount_; }
  // The view's reload: the alarm list from the store through the display filter. False when the
  // store could not be read now: the grid is kept, the status bar says so, and the timer's next
  // seconds try again.
  bool ReloadAlarms();
  // The settings object holds the settings in force (after the start's checks, after a
  // configuration change taken in place): the alarm core and the clock pane take them, and the
  // alarm list is loaded again from the store they name. The open ports and the alarms waiting
  // for the store are kept.
  void TakeSettings();
  // The settings files were held by another program when the window was made, which took the
  // defaults meanwhile: the ports in use get their sessions and bars now, and the help bar and the
  // clock follow the settings read. Ports that have their sessions already are left as they are.
  void TakeStartSettings();
  void PollStoreWatcher() override;
  void ShowStoreNotice(const QString& text) override;
  // What the window waits for besides the store (a file of the start or of a configuration change
  // that another program holds): the status bar's short notice and, while nothing was read, the
  // grid's text. Empty: nothing.
  void ShowFilesWait(const QString& text, const QString& notice);
  void RequestClose() { closeRequested_ = true; }
  int Mode() const { return context_.mode.mode; }
  CAlarmCore& Core() { return *core_; }
  void OnTechnicalSupport();
  void ShowHelpBar();
  void HideHelpBar();
  void OnToggleHelpBar();
  bool HelpBarShown() const { return helpBarShown_; }

  // ---- IKorvaneViewHost ----
  CAlarmCore& AlarmCore() override { return *core_; }
  AlarmDisplaySettings DisplaySettings() const override;
  bool MayAcknowledgeAndDelete() const override;
  void ShowGraphDialog(const AlarmListNode* node) override;
  void OnAcknowledgeSelected() override;

  // ---- ports ----
  int RunPortStartup(int newDay);
  void StartAllSessions();
  void EndPortStart();
  int PollSessions(int newDay);
  void OnAbort(int port);
  void CreatePortBars();
  void OnFinishedCall(const FinishedCall& call);

  // ---- IAlarmWindow ----
  void AddAlarmRow(const AlarmListNode& node) override;
  void UpdateAlarmRow(const AlarmListNode& node) override;
  void RemoveAlarmRow(const AlarmListNode& node) override;
  void SetUnacknowledgedCount(int count) override;
  void SetPortStatusText(int port, const std::string& text) override;

  // ---- what tests and the state dump read ----
  int PortStartState() const { return portStartState_; }
  COpeningPortsDialog* OpeningPortsDialog() const { return openingPortsDialog_; }
  CPortStatusBar* Bar(int port) const;
  CAlarmPortSession* Session(int port) const;
  QScrollBar* PortScrollBar() const;
  CFrameStatusBar& Panes() const { return *panes_; }
  CFrameMenus& Menus() const { return *menus_; }
  int AlarmRowCount() const;
  CKorvaneView& View() const { return *view_; }
  CHelpBar& HelpBar() const { return *helpBar_; }
  // Each timer second writes what the window shows (rows, count pane, title, port start-up, the
  // status bar's notice) to this file, for the end-to-end tests and the benchmark; empty: nothing
  // is written.
  void SetStateDumpPath(std::string path) { stateDumpPath_ = std::move(path); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class SessionLines;

  void CreateSessions();
  void BuildClientArea();
  void ConnectCommands();
  void SetHelpBarShown(bool shown);
  void ComputeMidnight() { midnight_ = now_ - now_ % kSecondsPerDay; }
  void UpdateClockPane();
  void CheckExchangeFile();
  void CheckRemoteStore();
  void CheckStore();
  void DataFolderSecond();
  std::string StorePathInForce() const;
  void FlashWindow();
  void PlaySound();
  void WriteStateDump() const;
  void ShowPortStatus(int port, int image, int textNumber);
  static void ShowBarFailed(CPortStatusBar& bar);
  void OpenPortsDialog();
  void WatchOpeningPorts();
  void CloseSessions();
  bool StoreReadable(const std::string& path) const;
  const std::string& Text(int n) const;
  std::vector<int> PortsInUse() const;

  FrameContext context_;
  CAppSettings& settings_;
  const CLanguageTable& texts_;
  const CUserStore& users_;
  std::unique_ptr<CAlarmIconList> iconList_;
  std::unique_ptr<IPortIconProvider> icons_;
  CMessageBoxErrorReport errorReport_;
  std::unique_ptr<CAlarmCore> core_;
  std::unique_ptr<CWatchedFileList> storeWatcher_;
  std::array<std::unique_ptr<CAlarmPortSession>, kSettingsPortCount> sessions_;
  std::array<QPointer<CPortStatusBar>, kSettingsPortCount> bars_;
  std::unique_ptr<IPortLines> lines_;
  CSessionPoller poller_;
  std::unique_ptr<CFrameMenus> menus_;
  CFrameStatusBar* panes_ = nullptr;
  std::unique_ptr<CWindowFlash> flash_;
  std::unique_ptr<IMessageBoxes> ownBoxes_;
  std::unique_ptr<IProgramLauncher> ownLauncher_;
  std::unique_ptr<ILinkOpener> ownLinkOpener_;
  IMessageBoxes* boxes_ = nullptr;
  IProgramLauncher* launcher_ = nullptr;
  ILinkOpener* linkOpener_ = nullptr;
  CPortBarArea* barArea_ = nullptr;
  CKorvaneView* view_ = nullptr;
  CHelpBar* helpBar_ = nullptr;
  bool helpBarShown_ = true;
  QPointer<COpeningPortsDialog> openingPortsDialog_;
  QTimer timer_;
  CSoundRepeat soundRepeat_;
  std::string timeFormat_;
  std::string stateDumpPath_;
  std::int64_t now_ = 0;
  std::int64_t midnight_ = 0;
  int lastDay_ = -1;
  int newDay_ = 0;
  int portStartRequested_ = 0;
  int portStartState_ = PortStart::kWaiting;
  int unacknowledgedCount_ = 0;
  int flashPhase_ = 0;
  bool closeRequested_ = false;
  bool sessionsClosed_ = false;
  bool settingsTaken_ = true;
};

}  // namespace korv
