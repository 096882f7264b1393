#include "app/gui/app/KorvaneApp.h"

#include "app/gui/frame/MainFrame.h"
#include "platform/serial/SysfsSerialEnumerator.h"
#include "store/settings/AppSettings.h"
#include "store/text/LanguageLoader.h"
#include "store/text/LanguageTable.h"
#include "store/users/UserStore.h"

namespace korv {

CKorvaneApp::CKorvaneApp(std::string programPath, std::string stateDumpPath)
    : programPath_(std::move(programPath)), stateDumpPath_(std::move(stateDumpPath)) {}

// The frame goes first: its sessions reset the lines while the settings and texts still exist.
CKorvaneApp::~CKorvaneApp() {
  frame_.reset();
  users_.reset();
}

bool CKorvaneApp::InitInstance() {
  LoadLanguageTexts();
  LoadSettings();
  CreateUserStore();
  if (!CreateMainFrame()) return false;
  ShowMainFrame();
  const bool loggedOn = LogOn();
  frame_->ApplyRights();
  if (!loggedOn || !CheckSiteDatabase()) return false;
  StartPortsAndLoadAlarms();
  return true;
}

// The word files are looked for in the current folder, then beside the program, whose folder
// then becomes the current one.
void CKorvaneApp::LoadLanguageTexts() { LoadLanguage(LanguageTable(), kProgramWordFiles, ProgramFolder()); }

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
  frame_ = std::make_unique<CMainFrame>(std::move(context));
  frame_->SetStateDumpPath(stateDumpPath_);
  return true;
}

void CKorvaneApp::ShowMainFrame() { frame_->show(); }

// The splash and logon dialog comes here; without it no logon is required and every right is
// granted.
bool CKorvaneApp::LogOn() { return true; }

// The site database version check and its configuration dialog come here.
bool CKorvaneApp::CheckSiteDatabase() { return true; }

void CKorvaneApp::StartPortsAndLoadAlarms() {
  frame_->RequestPortStart();
  frame_->ReloadAlarms();
  frame_->UpdateAlarmCount();
}

}  // namespace korv
