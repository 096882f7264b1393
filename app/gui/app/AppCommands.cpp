/*
 * Wires the frame's menu actions to Configuration, About and the sibling-program launches, and
 * carries a configuration change through to its end. Either the menu command or, while a settings
 * file is held, the one-second changeWaits_ timer produces an outcome that TakeOutcome routes. A
 * held file shows a wait and keeps the timer going; a reload or a restart clears the wait and
 * applies the change. A confirmed restart is parked in restart_ until TakeRestart hands it out,
 * once.
 */
#include "app/gui/app/AppCommands.h"

#include <QAction>

#include "app/core/AlarmList.h"
#include "app/gui/app/ConfigurationCommands.h"
#include "app/gui/app/StartupSteps.h"
#include "app/gui/frame/CommandIds.h"
#include "app/gui/frame/FrameMenus.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/grid/StoreWaitTexts.h"
#include "app/gui/launch/SiblingPrograms.h"
#include "store/files/SafeStdioFile.h"
#include "store/settings/AppSettings.h"

namespace korv {

CAppCommands::CAppCommands(AppCommandContext context) : QObject(&context.frame), context_(std::move(context)) {
  CFrameMenus& menus = context_.frame.Menus();
  // A command whose menu has no action is skipped, so a menu built without it still constructs;
  // menus is captured by reference, which holds because on is used only inside the constructor.
  const auto on = [this, &menus](int command, auto handler) {
    if (QAction* action = menus.Action(command)) connect(action, &QAction::triggered, this, handler);
  };
  on(CommandId::kConfiguration, [this] { OnConfiguration(false); });
  on(CommandId::kAdvancedConfiguration, [this] { OnConfiguration(true); });
  on(CommandId::kAbout, [this] { OnAppAbout(); });
  changeWaits_.setInterval(1000);
  connect(&changeWaits_, &QTimer::timeout, this, &CAppCommands::RetryConfigurationChange);
  for (const CommandId::LaunchCommand& c : CommandId::kLaunchCommands) {
    // menuText is copied into each lambda, and the same id is what LaunchSiblingById looks the
    // program up by.
    on(c.command, [this, menuText = c.menuText] { OnLaunchProgram(menuText); });
  }
  SetLaunchMenuItems();
}

// Each Start menu item is enabled when its program is present at the window's start.
void CAppCommands::SetLaunchMenuItems() {
  const LaunchContext launch{context_.launcher, context_.settings.WorkingFolder(), &context_.users};
  for (const CommandId::LaunchCommand& c : CommandId::kLaunchCommands) {
    if (QAction* action = context_.frame.Menus().Action(c.command)) {
      // Called with 0 here rather than the 1 that OnLaunchProgram passes; a nonzero result enables
      // the item.
      action->setEnabled(LaunchSiblingById(launch, c.menuText, 0) != 0);
    }
  }
}

int CAppCommands::OnLaunchProgram(int menuTextId) {
  const LaunchContext launch{context_.launcher, context_.settings.WorkingFolder(), &context_.users};
  return LaunchSiblingById(launch, menuTextId, 1);
}

void CAppCommands::OnConfiguration(bool advanced) {
  // The kRunning state counts as the port start-up having ended; outside remote mode
  // RunConfigurationCommand ignores the command until then.
  const bool portStartEnded = context_.frame.PortStartState() == PortStart::kRunning;
  std::string held;
  const ConfigurationOutcome outcome = RunConfigurationCommand(
      context_.library, context_.settings, context_.users, context_.frame.Mode(), advanced, portStartEnded, &held);
  TakeOutcome(outcome, held);
}

// A change waiting for a held settings file is taken as soon as the file can be read; a newer
// change that came meanwhile is read with it (the files hold both).
void CAppCommands::TakeOutcome(ConfigurationOutcome outcome, const std::string& heldFile) {
  switch (outcome) {
    case ConfigurationOutcome::kSettingsHeld: {
      const QString text = FileWaitText(QStringLiteral("The new configuration"), QStringLiteral("the settings file"), heldFile);
      // The error log gets one line for each held file: the same file reported again by the timer
      // each second adds nothing, while a different file adds a new line.
      if (loggedWait_ != heldFile) AppendFileErrorLine(FileWaitLogLine("the new configuration", heldFile));
      loggedWait_ = heldFile;
      context_.frame.ShowFilesWait(text, FileWaitNotice(QStringLiteral("the settings file"), heldFile));
      // Starting only when the timer is inactive keeps repeated retries from restarting the
      // one-second period.
      if (!changeWaits_.isActive()) changeWaits_.start();
      return;
    }
    case ConfigurationOutcome::kReloaded:
    case ConfigurationOutcome::kRestart:
      // A non-empty loggedWait_ means a wait is on show, so only then is the window's wait text
      // cleared.
      if (!loggedWait_.empty()) context_.frame.ShowFilesWait(QString(), QString());
      changeWaits_.stop();
      loggedWait_.clear();
      ApplyConfigurationChange(outcome == ConfigurationOutcome::kRestart);
      return;
    // kIgnored and kCancelled leave any pending wait, and its timer, as they are.
    default: return;
  }
}

void CAppCommands::RetryConfigurationChange() {
  std::string held;
  const ConfigurationOutcome outcome = TakeConfigurationChange(context_.settings, context_.frame.Mode(), &held);
  TakeOutcome(outcome, held);
}

void CAppCommands::ApplyConfigurationChange(bool needsRestart) {
  if (needsRestart) {
    // Always true here, so the operator is offered OK and Cancel.
    RestartForChange(true);
    return;
  }
  context_.frame.TakeSettings();
}

// A remote instance holds no port, so it asks nothing: it takes the new settings in place, and
// its alarm core and grid move to a new data folder.
void CAppCommands::RestartForChange(bool withChoice) {
  if (context_.frame.Mode() == kModeRemote) {
    context_.frame.TakeSettings();  // the change read the settings again (TakeConfigurationChange)
    return;
  }
  bool closeRequested = false;
  // The result replaces any earlier restart_; ConfirmRestart yields none when the answer is
  // declined or the program cannot be run.
  restart_ = ConfirmRestart({context_.boxes, context_.texts, &context_.frame}, withChoice, context_.ownProgramPath,
                            context_.settings.WorkingFolder(), &context_.users, closeRequested);
  // closeRequested is set on any confirmed answer, so the frame closes even when no restart could
  // be planned.
  if (closeRequested) context_.frame.RequestClose();
}

void CAppCommands::OnAppAbout() {
  const StartupContext startup{context_.texts, context_.settings, context_.users, context_.library, context_.boxes,
                               context_.frame.Mode()};
  std::unique_ptr<CSplashDlg> about = BuildAboutBox(startup, context_.settings.WorkingFolder());
  // exec blocks in a modal loop; the dialog is destroyed when about leaves scope.
  about->exec();
}

std::optional<ProgramRestart> CAppCommands::TakeRestart() {
  std::optional<ProgramRestart> restart = std::move(restart_);
  // Moving out of an optional leaves it engaged with a moved-from value, so the reset is what
  // makes a second call return nothing.
  restart_.reset();
  return restart;
}

}  // namespace korv
