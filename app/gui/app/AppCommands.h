#pragma once
// The application's commands on the main frame's menus: Configuration and Advanced
// Configuration with the restart they may need, the Start menu of the suite's other programs,
// and About. A confirmed restart is kept here and run by the program's last step, once the
// frame has closed its sessions and released every port. A change whose settings file another
// program holds is taken at the first second that can read it: the window says what it waits for
// meanwhile.

#include <QObject>
#include <QTimer>
#include <optional>
#include <string>

#include "app/gui/app/ConfigurationCommands.h"
#include "app/gui/launch/ProgramRestart.h"

namespace korv {

class CAppSettings;
class CLanguageTable;
class CMainFrame;
class CUserStore;
class IConfigurationLibrary;
class IMessageBoxes;
class IProgramLauncher;

struct AppCommandContext {
  CMainFrame& frame;
  CAppSettings& settings;
  const CLanguageTable& texts;
  CUserStore& users;
  IConfigurationLibrary& library;
  IProgramLauncher& launcher;
  IMessageBoxes& boxes;
  std::string ownProgramPath;  // what a restart starts
};

class CAppCommands : public QObject {
  Q_OBJECT

 public:
  // Connects the frame's menu commands; Start menu items are enabled for the programs present.
  explicit CAppCommands(AppCommandContext context);

  void OnConfiguration(bool advanced);
  void OnAppAbout();
  // 1 when the program was found and started.
  int OnLaunchProgram(int menuTextId);
  // The restart a confirmed change asked for, once.
  std::optional<ProgramRestart> TakeRestart();

 private:
  void TakeOutcome(ConfigurationOutcome outcome, const std::string& heldFile);
  void RetryConfigurationChange();
  void ApplyConfigurationChange(bool needsRestart);
  void RestartForChange(bool withChoice);
  void SetLaunchMenuItems();

  AppCommandContext context_;
  std::optional<ProgramRestart> restart_;
  QTimer changeWaits_;  // a change whose settings file is held: tried again every second
  std::string loggedWait_;
};

}  // namespace korv
