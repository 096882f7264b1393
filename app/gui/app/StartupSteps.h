#pragma once
// The steps of the program's start that come after the main window: the splash and logon dialog
// for the program mode, the rights check after a logon, and the site database check with the
// configuration library's data-folder dialog. Each answers whether the start goes on.

#include <memory>
#include <string>

#include "app/gui/dialogs/SplashDialog.h"

namespace korv {

class CAppSettings;
class CLanguageTable;
class CMainFrame;
class CUserStore;
class IConfigurationLibrary;
class IMessageBoxes;

struct StartupContext {
  const CLanguageTable& texts;
  CAppSettings& settings;
  CUserStore& users;
  IConfigurationLibrary& library;
  IMessageBoxes& boxes;
  int mode = 0;
};

// The dialog's title and name line texts of a program mode.
struct SplashModeTexts {
  int title;
  int name;
};
SplashModeTexts SplashTextsOf(int mode);

// The splash and logon dialog of the start: the mode's lines, the labels, the logon path of the
// settings, the failed-logon messages and, with the short splash set, the short delay. folder is
// the current folder (molvey.pwd, splash.bmp).
std::unique_ptr<CSplashDlg> BuildStartupSplash(const StartupContext& context, const std::string& folder);

// The About box: the mode's lines and the working folder, a blank line and the configuration
// library's version.
std::unique_ptr<CSplashDlg> BuildAboutBox(const StartupContext& context, const std::string& folder);

// A settings file that fails its checks was read only as far as it is still readable: the
// program runs on the settings read from it and the defaults of the others, and nothing is
// written into it until a save of the configuration keeps it aside and writes a whole new file.
// The operator is told in a box, and the error log (FileErrors.txt) keeps a line of it. Nothing
// is shown for a file that is missing or valid.
void TellOfDamagedSettingsAtStart(const StartupContext& context);

// Runs the dialog; after a logon loads the user's rights, which must allow running this program
// (else a stop box), saves the logon path and tells the configuration library. False ends the
// start.
bool LogOnAtStart(const StartupContext& context, CSplashDlg& dialog);

// The site database must be of a version this program reads; when it is not, the configuration
// library's data-folder dialog is shown: Cancel ends the start, OK reloads the settings.
bool CheckSiteDatabaseAtStart(const StartupContext& context);

// The start once the main window is shown, in its order: the logon and the rights, the rights
// on the menus, the site database check; then the port start-up is asked for and the frame takes
// the settings now in force (the logon's data path, a data folder chosen in the check), which
// loads the alarms and shows their count. False ends the start; why then says what failed.
bool ContinueStartWithFrame(const StartupContext& context, CMainFrame& frame, CSplashDlg& dialog, std::string& why);

}  // namespace korv
