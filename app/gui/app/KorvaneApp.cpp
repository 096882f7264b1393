#include "app/gui/app/KorvaneApp.h"

#include <QCoreApplication>

#include "app/gui/app/AppCommands.h"
#include "app/gui/app/FrameStartWindow.h"
#include "app/gui/app/StartArguments.h"
#include "app/gui/app/StartRun.h"
#include "app/gui/app/WordFilesWait.h"
#include "app/gui/app/StartupSteps.h"
#include "app/gui/config/ConfigDialogsLibrary.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/grid/ViewPrompts.h"
#include "platform/launcher/OwnProgramPath.h"
#include "platform/launcher/ProgramLauncher.h"
#include "platform/serial/SysfsSerialEnumerator.h"
#include "store/settings/AppSettings.h"
#include "store/text/LanguageLoader.h"
#include "store/text/LanguageTable.h"
#include "store/users/UserStore.h"

namespace korv {

CKorvaneApp::CKorvaneApp(int argc, char** argv, StartLogon logon, std::string stateDumpPath)
    : argc_(argc),
      argv_(argv),
      programPath_(argc > 0 && argv[0] ? argv[0] : "korvane"),
      stateDumpPath_(std::move(stateDumpPath)),
      startLogon_(std::move(logon)),
      boxes_(std::make_unique<CQtMessageBoxes>()),
      launcher_(std::make_unique<CProcessLauncher>()),
      library_(std::make_unique<CConfigDialogsLibrary>()) {}

// The frame goes first: its sessions reset the lines while the settings and texts still exist.
CKorvaneApp::~CKorvaneApp() {
  run_.reset();
  frame_.reset();
  users_.reset();
}

bool CKorvaneApp::InitInstance() {
  if (!LoadLanguageTexts()) return Fail("the window that waited for a word file was closed");
  LoadSettings();
  CreateUserStore();
  const std::vector<std::string> arguments(argv_, argv_ + argc_);
  if (!DocumentArgumentOpens(arguments)) {
    return Fail("the first argument is not a file that opens (the program's own path comes first)");
  }
  if (!CreateMainFrame()) return Fail("the main window could not be made");
  ShowMainFrame();
  startWindow_ = std::make_unique<CFrameStartWindow>(*frame_);
  run_ = std::make_unique<CStartRun>(Startup(), *startWindow_, [this] { return StartupSplash(); },
                                     AppSettings().WorkingFolder());
  QObject::connect(run_.get(), &CStartRun::Ended, [this](bool started) { StartEnded(started); });
  run_->Begin();
  return !StartFailed();
}

// The commands come with the end of the start; a start that fails once the event loop runs ends it.
void CKorvaneApp::StartEnded(bool started) {
  if (!started) {
    Fail(run_->Why());
    QCoreApplication::exit(1);
    return;
  }
  commands_ = new CAppCommands({*frame_, AppSettings(), LanguageTable(), *users_, *library_, *launcher_, *boxes_,
                                OwnProgramPath(programPath_)});
}

bool CKorvaneApp::Fail(std::string why) {
  failure_ = std::move(why);
  return false;
}

std::optional<ProgramRestart> CKorvaneApp::TakeRestart() {
  return commands_ ? commands_->TakeRestart() : std::nullopt;
}

StartupContext CKorvaneApp::Startup() const {
  return {LanguageTable(), AppSettings(), *users_, *library_, *boxes_, frame_->Mode()};
}

// The word files are looked for in the current folder, then beside the program, whose folder
// then becomes the current one; one that another program holds is waited for.
bool CKorvaneApp::LoadLanguageTexts() {
  return LoadLanguageOnceFree(LanguageTable(), kProgramWordFiles, ProgramFolder());
}

void CKorvaneApp::LoadSettings() {
  CAppSettings& settings = AppSettings();
  settings.SetComPortNameSource(SystemComPortNames);  // this machine's serial devices
  settings.SetDefaultSettings();
  settings.ResetDisplaySettings();
}

void CKorvaneApp::CreateUserStore() { users_ = std::make_unique<CUserStore>(); }

bool CKorvaneApp::CreateMainFrame() {
  FrameContext context;
  context.settings = &AppSettings();
  context.texts = &LanguageTable();
  context.users = users_.get();
  context.mode = ProgramModeFromPath(programPath_);
  context.waitForSettings = true;  // until the logon and the site database check have settled them
  frame_ = std::make_unique<CMainFrame>(std::move(context));
  frame_->SetStateDumpPath(stateDumpPath_);
  return true;
}

void CKorvaneApp::ShowMainFrame() { frame_->show(); }

std::unique_ptr<CSplashDlg> CKorvaneApp::StartupSplash() {
  std::unique_ptr<CSplashDlg> dialog = BuildStartupSplash(Startup(), AppSettings().WorkingFolder());
  dialog->SetStartLogon(std::move(startLogon_));
  startLogon_ = {};
  return dialog;
}

}  // namespace korv
