#include "app/gui/app/StartRun.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "app/gui/dialogs/StoredText.h"
#include "app/gui/grid/StoreWaitTexts.h"
#include "app/gui/grid/ViewPrompts.h"
#include "platform/config/ConfigurationLibrary.h"
#include "store/files/FolderJoin.h"
#include "store/files/SafeStdioFile.h"
#include "store/settings/AppSettings.h"
#include "store/text/LanguageTable.h"
#include "store/users/UserStore.h"

namespace korv {
namespace {

constexpr std::chrono::milliseconds kSecond{1000};
constexpr int kNoRightText = 747;
constexpr int kNoRightCaption = 746;

const std::uint8_t* RightsData(const CUserStore& users) {
  int size = 0;
  return users.GetRightsData(size);
}

}  // namespace

CStartRun::CStartRun(const StartupContext& context, IStartWindow& window, SplashMaker splash, std::string usersFolder,
                     QObject* parent)
    : QObject(parent),
      context_(context),
      window_(window),
      makeSplash_(std::move(splash)),
      usersFolder_(std::move(usersFolder)) {
  timer_.setInterval(kSecond);
  connect(&timer_, &QTimer::timeout, this, &CStartRun::TryAgain);
  saveRetry_.setInterval(kSecond);
  connect(&saveRetry_, &QTimer::timeout, this, &CStartRun::SaveLogonPathOnceFree);
}

CStartRun::~CStartRun() = default;

void CStartRun::Begin() { Run(); }

void CStartRun::TryAgain() {
  if (state_ == State::kWaiting) Run();
  SaveLogonPathOnceFree();
}

// The steps in their order until one waits or the start ends. A step that shows a dialog runs the
// event loop meanwhile: a second's try that comes then is left to the step.
void CStartRun::Run() {
  if (busy_) return;
  busy_ = true;
  state_ = State::kRunning;
  Outcome outcome = Outcome::kNext;
  while (step_ != Step::kDone && (outcome = RunStep()) == Outcome::kNext) {
    step_ = static_cast<Step>(static_cast<int>(step_) + 1);
  }
  busy_ = false;
  if (outcome == Outcome::kWait) {
    state_ = State::kWaiting;
    if (!timer_.isActive()) timer_.start();
    return;
  }
  timer_.stop();
  EndWait();
  state_ = outcome == Outcome::kEnd ? State::kFailed : State::kStarted;
  emit Ended(state_ == State::kStarted);
}

CStartRun::Outcome CStartRun::RunStep() {
  switch (step_) {
    case Step::kSettings: return SettingsRead();
    case Step::kUsersFile: return UsersFileReadable();
    case Step::kLogon: return LogOn();
    case Step::kRights: return Rights();
    case Step::kDatabase: return Database();
    case Step::kSettingsAgain: return SettingsReadAgain();
    case Step::kPorts: return StartPorts();
    case Step::kDone: return Outcome::kNext;
  }
  return Outcome::kNext;
}

// The program read its settings files before it made the window; one that another program held
// then is waited for, and the window takes the settings once both are read.
CStartRun::Outcome CStartRun::SettingsRead() {
  CAppSettings& settings = context_.settings;
  if (!settings.HeldSettingsFile().empty()) {
    const CSettingsFilesHold hold(settings);
    if (!hold.HeldPath().empty()) return Wait("the settings file", hold.HeldPath());
    settings.SetDefaultSettings();
    settings.ResetDisplaySettings();
    window_.TakeStartSettings();
  }
  EndWait();
  const CSettingsFilesHold checked(settings);  // its check reads at once, or not at all while held
  if (checked.HeldPath().empty()) TellOfDamagedSettingsAtStart(context_);
  return Outcome::kNext;
}

// Whether a logon is needed is read from the users file of the working folder: the logon is
// offered once it can be read.
CStartRun::Outcome CStartRun::UsersFileReadable() {
  const std::string path = PasswordFilePath(usersFolder_);
  if (CReadHold(path).Held()) return Wait("the users file", path);
  EndWait();
  return Outcome::kNext;
}

// The logon dialog: a users file held at the logon path is waited for in the dialog itself.
CStartRun::Outcome CStartRun::LogOn() {
  std::unique_ptr<CSplashDlg> dialog = makeSplash_();
  const bool accepted = dialog->ShowStartup() == QDialog::Accepted;
  const bool loggedOn = dialog->IsLogonDone();
  logonPath_ = dialog->GetLogonPath();
  userTag_ = dialog->UserTag();
  dialog.reset();
  loggedOn_ = accepted && loggedOn;
  if (!loggedOn_) window_.ApplyRights();  // without a logon every right is granted, and none is loaded
  return accepted ? Outcome::kNext : Fail("no logon");
}

// After a logon, the user's rights must allow running this program (else a stop box ends the
// start); then the logon path is saved and the configuration library told (SaveLogonPathOnceFree).
// The rights files are held while they are read, so the read never waits.
CStartRun::Outcome CStartRun::Rights() {
  if (!loggedOn_) return Outcome::kNext;
  const CRightsFilesHold rights(logonPath_);
  if (!rights.HeldPath().empty()) return Wait("the rights file", rights.HeldPath());
  const bool allowed = context_.users.LoadRights(logonPath_, userTag_) &&
                       context_.users.GetRight(kThisProgramRightsSection, kRightRunProgram) != 0;
  if (!allowed) {
    EndWait();
    window_.ApplyRights();
    context_.boxes.Show(nullptr, UiText(context_.texts, kNoRightText), UiText(context_.texts, kNoRightCaption),
                        BoxIcon::kError, BoxButtons::kOk);
    return Fail("no logon");
  }
  EndWait();
  window_.ApplyRights();
  logonPathToSave_ = true;
  SaveLogonPathOnceFree();
  return Outcome::kNext;
}

// The logon path is saved, and the configuration library told, once no other program has the
// settings file open: the save takes the file's exclusive lock, which would wait for a reader as
// much as for a writer. Nothing of the start needs it, so the start goes on meanwhile, and the save
// is tried again every second.
void CStartRun::SaveLogonPathOnceFree() {
  if (!logonPathToSave_) return;
  if (!SettingsFileInUse(context_.settings).empty()) {
    if (!saveRetry_.isActive()) saveRetry_.start();
    return;
  }
  saveRetry_.stop();
  logonPathToSave_ = false;
  context_.settings.SaveUserDataPath(logonPath_);
  context_.library.InitialiseUserDatabasePath(context_.users, context_.settings);
}

// The site database must be of a version this program reads. An index another program holds
// says nothing of that: it is waited for. One that does not fit (missing, or newer) gets the
// configuration library's data-folder dialog: Cancel ends the start, OK reads the settings again.
CStartRun::Outcome CStartRun::Database() {
  CAppSettings& settings = context_.settings;
  if (settings.CheckDatabaseVersion()) {
    EndWait();
    return Outcome::kNext;
  }
  if (settings.DatabaseHeld()) {
    const std::string index = JoinFolder(settings.GetDataFolder(), std::string(CAppSettings::GetLoggerDatabaseName()) + ".idx");
    return Wait("the site database", index);
  }
  EndWait();
  const ConfigurationBlock block{context_.mode};
  if (context_.library.DisplayDatabasePath(settings, block, RightsData(context_.users), 0) == 0) {
    return Fail("the site database does not fit and no other data folder was chosen");
  }
  folderChosen_ = true;
  return Outcome::kNext;
}

// The settings the data-folder dialog wrote, read once both files can be.
CStartRun::Outcome CStartRun::SettingsReadAgain() {
  if (!folderChosen_) return Outcome::kNext;
  const CSettingsFilesHold hold(context_.settings);
  if (!hold.HeldPath().empty()) return Wait("the settings file", hold.HeldPath());
  EndWait();
  context_.settings.SetDefaultSettings();
  return Outcome::kNext;
}

CStartRun::Outcome CStartRun::StartPorts() {
  window_.StartPortsAndTakeSettings();
  return Outcome::kNext;
}

// The window says what the start waits for, and the error log has a line of it once a wait. A file
// named relative to the current folder (a logon path left empty) is named by where it lies.
CStartRun::Outcome CStartRun::Wait(const char* what, const std::string& heldPath) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(heldPath, error);
  const std::string path = error ? heldPath : absolute.string();
  const QString who = step_ == Step::kUsersFile ? QStringLiteral("The logon") : QStringLiteral("The start");
  waitingFor_ = FileWaitText(who, QString::fromLatin1(what), path);
  if (loggedWait_ != path) AppendFileErrorLine(FileWaitLogLine(who.toLower().toStdString(), path));
  loggedWait_ = path;
  window_.ShowFilesWait(waitingFor_, FileWaitNotice(QString::fromLatin1(what), path));
  return Outcome::kWait;
}

void CStartRun::EndWait() {
  loggedWait_.clear();
  if (waitingFor_.isEmpty()) return;
  waitingFor_.clear();
  window_.ShowFilesWait(QString(), QString());
}

CStartRun::Outcome CStartRun::Fail(std::string why) {
  why_ = std::move(why);
  return Outcome::kEnd;
}

}  // namespace korv
