#pragma once
// CKorvaneApp: the application object. InitInstance builds the program's objects in their
// order (the language texts, the settings, the user store, the main frame), shows the window,
// then begins the start's run (StartRun.h): the logon, the rights and the site database check,
// the port start-up and the first load of the alarms, each as soon as the files it needs can be
// read. Each step is a function of its own.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/dialogs/SplashDialog.h"
#include "app/gui/launch/ProgramRestart.h"

namespace korv {

class CAppCommands;
class CFrameStartWindow;
class CMainFrame;
class CStartRun;
class CUserStore;
class IConfigurationLibrary;
class IMessageBoxes;
class IProgramLauncher;
struct StartupContext;

class CKorvaneApp {
 public:
  // argv[0]: the name the program was started under (it chooses the mode); the further
  // arguments name the document. logon: what the program took from its arguments at its very
  // start (TakeStartLogon), the password already blanked in argv.
  CKorvaneApp(int argc, char** argv, StartLogon logon, std::string stateDumpPath = {});
  ~CKorvaneApp();
  CKorvaneApp(const CKorvaneApp&) = delete;
  CKorvaneApp& operator=(const CKorvaneApp&) = delete;

  // False when start-up failed and the program is to end. True once the window shows and the start
  // runs: a start that fails later ends the event loop with 1 (StartFailed).
  bool InitInstance();
  CMainFrame* MainFrame() const { return frame_.get(); }
  bool StartFailed() const { return !failure_.empty(); }
  // Why the start failed, for the program's exit message.
  const std::string& FailureText() const { return failure_; }
  // The restart a configuration change asked for; run once the frame is gone.
  std::optional<ProgramRestart> TakeRestart();

 private:
  bool LoadLanguageTexts();
  void LoadSettings();
  void CreateUserStore();
  bool CreateMainFrame();
  void ShowMainFrame();
  std::unique_ptr<CSplashDlg> StartupSplash();
  StartupContext Startup() const;
  void StartEnded(bool started);
  bool Fail(std::string why);

  int argc_;
  char** argv_;
  std::string programPath_;
  std::string stateDumpPath_;
  std::string failure_;
  StartLogon startLogon_;
  std::unique_ptr<IMessageBoxes> boxes_;
  std::unique_ptr<IProgramLauncher> launcher_;
  std::unique_ptr<IConfigurationLibrary> library_;
  CAppCommands* commands_ = nullptr;  // owned by the frame
  std::unique_ptr<CUserStore> users_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CFrameStartWindow> startWindow_;
  std::unique_ptr<CStartRun> run_;
};

}  // namespace korv
