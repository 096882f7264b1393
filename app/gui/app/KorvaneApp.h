#pragma once
// CKorvaneApp: the application object. InitInstance builds the program's objects in their
// order (the language texts, the settings, the user store, the main frame), shows the window,
// then takes the logon, the rights and the site database check, and asks for the port start-up
// and the first load of the alarms. Each step is a function of its own.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/dialogs/SplashDialog.h"
#include "app/gui/launch/ProgramRestart.h"

namespace korv {

class CAppCommands;
class CMainFrame;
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

  // False when start-up failed and the program is to end.
  bool InitInstance();
  CMainFrame* MainFrame() const { return frame_.get(); }
  // Why the start failed, for the program's exit message.
  const std::string& FailureText() const { return failure_; }
  // The restart a configuration change asked for; run once the frame is gone.
  std::optional<ProgramRestart> TakeRestart();

 private:
  void LoadLanguageTexts();
  void LoadSettings();
  void CreateUserStore();
  bool CreateMainFrame();
  void ShowMainFrame();
  bool LogOn();
  bool CheckSiteDatabase();
  void StartPortsAndLoadAlarms();
  StartupContext Startup() const;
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
};

}  // namespace korv
