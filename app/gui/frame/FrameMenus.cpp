/*
 * Builds the frame's five menus and its two-button tool bar from language texts. Each QAction is
 * registered in actions_ under its command id, which it also carries as its data. An F1 action
 * with no text is added to the frame itself. Action finds any of these by id, and
 * ApplyAcknowledgeRight relies on the constructor having registered both acknowledge ids. Adding a
 * command id a second time replaces the earlier map entry.
 */
#include "app/gui/frame/FrameMenus.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

#include "app/gui/dialogs/StoredText.h"
#include "app/gui/frame/CommandIds.h"
#include "store/text/LanguageTable.h"

namespace korv {

CFrameMenus::CFrameMenus(QMainWindow& frame, const CLanguageTable& texts) : texts_(texts) {
  using namespace CommandId;
  QMenuBar* bar = frame.menuBar();
  QMenu& file = *bar->addMenu(FromStored(texts.GetText(5)));
  Add(file, kPrintPreview, 518)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  file.addSeparator();
  Add(file, kExit, 8);

  // Launching the suite's other programs comes with the start-up work; until a program is
  // found its command stays greyed, as for a program that is not installed.
  QMenu& start = *bar->addMenu(FromStored(texts.GetText(13)));
  // All eight Start commands begin disabled.
  for (const LaunchCommand& c : kLaunchCommands) Add(start, c.command, c.menuText)->setEnabled(false);

  QMenu& configuration = *bar->addMenu(FromStored(texts.GetText(699)));
  Add(configuration, kConfiguration, 700);
  Add(configuration, kAdvancedConfiguration, 701);

  QMenu& options = *bar->addMenu(FromStored(texts.GetText(6)));
  Add(options, kAcknowledgeSelected, 899);
  Add(options, kExportAlarmList, 900);
  Add(options, kViewGraph, 947);

  QMenu& help = *bar->addMenu(FromStored(texts.GetText(7)));
  Add(help, kHelpTopics, 9)->setCheckable(true);  // checked while the help bar shows
  Add(help, kTechnicalSupport, 11);
  help.addSeparator();
  Add(help, kAbout, 814);

  toolBar_ = frame.addToolBar(QStringLiteral("Tools"));
  toolBar_->setObjectName(QStringLiteral("ToolBar"));
  toolBar_->setIconSize(QSize(16, 16));
  QStyle* style = QApplication::style();
  // Tips use the help bar's normal state: 969 for the acknowledge button, 14 for the help bar
  // toggle.
  const struct { int id; int tip; QStyle::StandardPixmap icon; } buttons[] = {
      {kAcknowledgeSelectedTool, ToolTipTextNumber(kAcknowledgeSelectedTool, false), QStyle::SP_DialogApplyButton},
      {kToggleHelpBar, ToolTipTextNumber(kToggleHelpBar, false), QStyle::SP_MessageBoxQuestion}};
  for (const auto& b : buttons) {
    // The separator goes only before the help bar button, setting it apart from the acknowledge
    // button.
    if (b.id == kToggleHelpBar) toolBar_->addSeparator();
    const QString tip = FromStored(texts.GetText(b.tip));
    QAction* action = toolBar_->addAction(style->standardIcon(b.icon), tip);
    action->setData(b.id);
    action->setToolTip(tip);
    action->setStatusTip(tip);  // the tip also shows in the message pane
    // The tool button's id 32775 differs from the menu's 32796, so both acknowledge actions keep
    // their own entries.
    actions_[b.id] = action;
  }
  Action(kToggleHelpBar)->setCheckable(true);

  // F1 toggles the help bar as well.
  auto* contextHelp = new QAction(&frame);
  // This action has no text and sits in no menu. Adding it to the frame makes its shortcut work
  // anywhere in the window.
  contextHelp->setData(kContextHelp);
  contextHelp->setShortcut(QKeySequence::HelpContents);
  frame.addAction(contextHelp);
  actions_[kContextHelp] = contextHelp;
}

// The menu text is converted from its stored Windows-1252 form before it is shown.
QAction* CFrameMenus::Add(QMenu& menu, int commandId, int textNumber) {
  QAction* action = menu.addAction(FromStored(texts_.GetText(textNumber)));
  action->setData(commandId);
  actions_[commandId] = action;
  return action;
}

// Returns null for an id the constructor never registered.
QAction* CFrameMenus::Action(int commandId) const {
  auto it = actions_.find(commandId);
  return it == actions_.end() ? nullptr : it->second;
}

void CFrameMenus::ApplyAcknowledgeRight(bool granted) {
  Action(CommandId::kAcknowledgeSelected)->setEnabled(granted);
  Action(CommandId::kAcknowledgeSelectedTool)->setEnabled(granted);
}

// Ids 242 to 250 are help bar controls. For 250 the tip depends on the bar's state: 732 when
// maximised, else 731. An unlisted id gives 0.
int ToolTipTextNumber(int controlId, bool helpBarMaximised) {
  switch (controlId) {
    case 242: return 730;
    case 243: return 728;
    case 246: return 726;
    case 247: return 727;
    case 250: return helpBarMaximised ? 732 : 731;
    case CommandId::kToggleHelpBar: return 14;
    case CommandId::kAcknowledgeSelectedTool: return 969;
    default: return 0;
  }
}

}  // namespace korv
