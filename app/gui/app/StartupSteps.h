#pragma once
// What the program's start shows after the main window (see StartRun.h for its order): the splash
// and logon dialog for the program mode, the About box of the same dialog, and the box of a
// damaged settings file.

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

}  // namespace korv
