#pragma once
// CKorvaneApp: the application object. InitInstance builds the program's objects in their
// order (the language texts, the settings, the user store, the main frame), shows the window,
// then takes the logon, the rights and the site database check, and asks for the port start-up
// and the first load of the alarms. Each step is a function of its own.

#include <memory>
#include <string>

namespace korv {

class CMainFrame;
class CUserStore;

class CKorvaneApp {
 public:
  // programPath: the name the program was started under (it chooses the mode).
  CKorvaneApp(std::string programPath, std::string stateDumpPath = {});
  ~CKorvaneApp();
  CKorvaneApp(const CKorvaneApp&) = delete;
  CKorvaneApp& operator=(const CKorvaneApp&) = delete;

  // False when start-up failed and the program is to end.
  bool InitInstance();
  CMainFrame* MainFrame() const { return frame_.get(); }

 private:
  void LoadLanguageTexts();
  void LoadSettings();
  void CreateUserStore();
  bool CreateMainFrame();
  void ShowMainFrame();
  bool LogOn();
  bool CheckSiteDatabase();
  void StartPortsAndLoadAlarms();

  std::string programPath_;
  std::string stateDumpPath_;
  std::unique_ptr<CUserStore> users_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace korv
