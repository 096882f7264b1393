// The frame's commands and its side of the alarm view: acknowledge selected, view graph,
// export, print preview, technical support, and the help bar beside the view.
#include <QAction>

#include "app/gui/dialogs/GraphDialogCommand.h"
#include "app/gui/dialogs/HelpBar.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/dialogs/SupportDialog.h"
#include "app/gui/frame/CommandIds.h"
#include "app/gui/frame/FrameMenus.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/grid/KorvaneView.h"
#include "store/settings/AppSettings.h"
#include "store/sites/SiteSettingsFromApp.h"
#include "store/users/UserStore.h"

namespace korv {
namespace {
constexpr int kAlarmRightsSection = 5;
constexpr int kAcknowledgeRight = 1;
constexpr int kAcknowledgeSelectedText = 968;
constexpr int kAcknowledgeSelectedCaption = 969;
}  // namespace

void CMainFrame::ConnectCommands() {
  using namespace CommandId;
  const auto on = [this](int command, auto handler) {
    if (QAction* action = menus_->Action(command)) connect(action, &QAction::triggered, this, handler);
  };
  on(kExit, [this] { close(); });
  on(kAcknowledgeSelected, [this] { OnAcknowledgeSelected(); });
  on(kAcknowledgeSelectedTool, [this] { OnAcknowledgeSelected(); });
  on(kExportAlarmList, [this] { view_->ExportAlarmList(); });
  on(kPrintPreview, [this] { view_->PrintPreview(); });
  on(kViewGraph, [this] { ShowGraphDialog(view_->GetSelectedNode()); });
  on(kTechnicalSupport, [this] { OnTechnicalSupport(); });
  on(kToggleHelpBar, [this] { OnToggleHelpBar(); });
  on(kHelpTopics, [this] { OnToggleHelpBar(); });
  on(kContextHelp, [this] { OnToggleHelpBar(); });
  // The menu's print preview is the one shortcut: the view's own would make Ctrl+P ambiguous.
  view_->removeAction(view_->PrintPreviewAction());
  connect(helpBar_, &CHelpBar::CloseRequested, this, &CMainFrame::HideHelpBar);
}

// ---- the view's host ----

AlarmDisplaySettings CMainFrame::DisplaySettings() const { return settings_.GetDisplaySettings(); }

bool CMainFrame::MayAcknowledgeAndDelete() const {
  return users_.GetRight(kAlarmRightsSection, kAcknowledgeRight) == 1;
}

// The selection is taken before the box: the timer runs on while it is open, and a new alarm or
// a reload meanwhile must not change what OK acknowledges. Our own exchange-file write re-arms
// its watcher, so the next change reported there is another program's.
void CMainFrame::OnAcknowledgeSelected() {
  if (!MayAcknowledgeAndDelete()) return;
  const std::vector<AlarmKey> keys = view_->CaptureSelected();
  if (boxes_->Show(this, UiText(texts_, kAcknowledgeSelectedText), UiText(texts_, kAcknowledgeSelectedCaption),
                   BoxIcon::kQuestion, BoxButtons::kOkCancel) != kBoxOk) {
    return;
  }
  view_->AcknowledgeCaptured(keys);
  UpdateAlarmCount();
}

void CMainFrame::ShowGraphDialog(const AlarmListNode* node) {
  const SettingsRecord& record = settings_.GetRecord();
  PeriodDialogContext context{texts_,
                              SiteSettingsFromApp(settings_, texts_),
                              settings_.WorkingFolder(),
                              SettingU8(record, SettingsField::dateOrder),
                              *launcher_,
                              *boxes_};
  korv::ShowGraphDialog(node, context, context_.programSeconds(), this);
}

void CMainFrame::OnTechnicalSupport() {
  CSupportDlg dialog({UiText(texts_, 109),
                      {UiText(texts_, 621), UiText(texts_, 622), UiText(texts_, 623)},
                      {UiText(texts_, 624), UiText(texts_, 625), UiText(texts_, 626)}},
                     settings_.WorkingFolder(), *linkOpener_, *boxes_, this);
  dialog.SetFooterText(UiText(texts_, 89));
  dialog.exec();
}

// ---- the help bar ----

void CMainFrame::ShowHelpBar() { SetHelpBarShown(true); }
void CMainFrame::HideHelpBar() { SetHelpBarShown(false); }
void CMainFrame::OnToggleHelpBar() { SetHelpBarShown(!helpBarShown_); }

void CMainFrame::SetHelpBarShown(bool shown) {
  helpBarShown_ = shown;
  helpBar_->setVisible(shown);
  for (int command : {CommandId::kHelpTopics, CommandId::kToggleHelpBar}) {
    if (QAction* action = menus_->Action(command)) action->setChecked(shown);
  }
}

}  // namespace korv
