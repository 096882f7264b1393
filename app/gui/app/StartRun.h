#pragma once
// The start once the main window shows, in its order: the settings files read, the logon offered
// once the users file can be read, the rights, the site database's version, then the port
// start-up and the settings in force. The window's thread never waits for another program: a step
// that needs a file another program holds takes one quick try, the window says what it waits for
// (status bar and grid, a line in the error log once), and the step is tried again every second.
// A database that really does not fit still gets the configuration library's data-folder dialog;
// one that is only held is waited for. The logon path's save, which nothing of the start needs, is
// made once the settings file is free, the start going on meanwhile.

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/gui/app/StartupSteps.h"

namespace korv {

// What the start needs of the main window.
class IStartWindow {
 public:
  virtual ~IStartWindow() = default;
  // The settings files were held when the window was made: it takes the ports and the look of
  // the settings now read.
  virtual void TakeStartSettings() = 0;
  virtual void ApplyRights() = 0;
  // What the start waits for, in full and as the status bar's notice (empty: nothing).
  virtual void ShowFilesWait(const QString& text, const QString& notice) = 0;
  // The start's last step: the port start-up asked for, the settings in force taken.
  virtual void StartPortsAndTakeSettings() = 0;
};

class CStartRun : public QObject {
  Q_OBJECT

 public:
  using SplashMaker = std::function<std::unique_ptr<CSplashDlg>()>;
  enum class State { kRunning, kWaiting, kStarted, kFailed };

  // splash: the start's logon dialog, made when the logon comes. usersFolder holds molvey.pwd.
  CStartRun(const StartupContext& context, IStartWindow& window, SplashMaker splash, std::string usersFolder,
            QObject* parent = nullptr);
  ~CStartRun() override;

  // Runs the start as far as it goes now.
  void Begin();
  // The next second's try of the step that waits (the run's own timer; tests call it), and of a
  // logon path's save that waits for its file.
  void TryAgain();
  void SaveLogonPathOnceFree();
  bool LogonPathSaveWaits() const { return logonPathToSave_; }

  State GetState() const { return state_; }
  // Why a failed start ended.
  const std::string& Why() const { return why_; }
  // What the start waits for now (empty: nothing).
  const QString& WaitingFor() const { return waitingFor_; }

 signals:
  void Ended(bool started);

 private:
  enum class Step { kSettings, kUsersFile, kLogon, kRights, kDatabase, kSettingsAgain, kPorts, kDone };
  enum class Outcome { kNext, kWait, kEnd };

  void Run();
  Outcome RunStep();
  Outcome SettingsRead();
  Outcome UsersFileReadable();
  Outcome LogOn();
  Outcome Rights();
  Outcome Database();
  Outcome SettingsReadAgain();
  Outcome StartPorts();
  Outcome Wait(const char* what, const std::string& heldPath);
  Outcome Fail(std::string why);
  void EndWait();

  StartupContext context_;
  IStartWindow& window_;
  SplashMaker makeSplash_;
  std::string usersFolder_;
  Step step_ = Step::kSettings;
  State state_ = State::kRunning;
  std::string why_;
  QString waitingFor_;
  std::string loggedWait_;  // the file whose wait was logged (once a wait)
  std::string logonPath_;
  std::uint8_t userTag_ = 0;
  bool loggedOn_ = false;      // the dialog required a logon, which succeeded: the rights are loaded
  bool logonPathToSave_ = false;  // its save waits for the settings file
  QTimer saveRetry_;
  bool folderChosen_ = false;  // the data-folder dialog wrote another folder: the settings are read again
  bool busy_ = false;
  QTimer timer_;
};

}  // namespace korv
