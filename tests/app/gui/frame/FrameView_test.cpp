// The frame with its alarm view and help bar: the grid shows the store's alarms and the new
// ones the core enters, and the frame's commands reach the view, the dialogs and the help bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include "app/gui/dialogs/HelpBar.h"
#include "app/gui/dialogs/SupportDialog.h"
#include "app/gui/frame/CommandIds.h"
#include "app/gui/frame/FrameMenus.h"
#include "app/gui/frame/FrameStatusBar.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/support/QtEnvironment.h"
#include "store/settings/SettingsRecord.h"

namespace korv::test {
namespace {

[[maybe_unused]] const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// 14 November 2023, the frame's day.
const std::vector<AlarmRecord> kThreeAlarms = {Alarm("_ABC001", {12, 40, 9, 14, 11, 23}, 5, 2),
                                               Alarm("_ABC002", {0, 5, 7, 14, 11, 23}, 3 | 0x80, 0),
                                               Alarm("AB01", {30, 12, 8, 14, 11, 23}, 2, 1, 1)};

class FrameView : public ::testing::Test {
 protected:
  FrameView() {
    world.UsePorts({0});
    world.WriteStore(kThreeAlarms);
    world.settings.GetDisplaySettings().displayMode = 1;  // today's alarms, acknowledged ones too
    world.settings.GetDisplaySettings().periodCode = 0;
  }
  CMainFrame& Frame() {
    CMainFrame& frame = world.MakeFrame();
    frame.ReloadAlarms();
    frame.UpdateAlarmCount();
    return frame;
  }
  void Trigger(CMainFrame& frame, int command) { frame.Menus().Action(command)->trigger(); }
  FrameWorld world;
};

TEST_F(FrameView, TheGridShowsTheStoredAlarmsAndANewOneOnTop) {
  CMainFrame& frame = Frame();
  EXPECT_EQ(frame.AlarmRowCount(), 3);
  EXPECT_EQ(frame.UnacknowledgedCount(), 2);
  EXPECT_EQ(frame.centralWidget()->findChild<CKorvaneView*>(), &frame.View());

  frame.Core().EnterNewAlarm(Alarm("AB01", {0, 0, 22, 14, 11, 23}, 4, 1));
  EXPECT_EQ(frame.AlarmRowCount(), 4);
  EXPECT_EQ(frame.UnacknowledgedCount(), 3);
  EXPECT_EQ(frame.View().Grid().GetItemText(1, 1).toStdString(), "AB01") << "the new alarm's row is the first";
}

TEST_F(FrameView, AcknowledgeSelectedAsksFirstAndActsOnTheRowsChosenBeforeTheBox) {
  CMainFrame& frame = Frame();
  frame.View().Grid().selectAll();
  world.boxes.answer = kBoxCancel;
  Trigger(frame, CommandId::kAcknowledgeSelected);
  ASSERT_EQ(world.boxes.shown.size(), 1u);
  EXPECT_EQ(frame.UnacknowledgedCount(), 2) << "Cancel acknowledges nothing";

  world.boxes.answer = kBoxOk;
  Trigger(frame, CommandId::kAcknowledgeSelectedTool);
  EXPECT_EQ(world.boxes.shown.size(), 2u);
  EXPECT_EQ(frame.UnacknowledgedCount(), 0);
  EXPECT_EQ(frame.Panes().PaneText(CFrameStatusBar::kCountPane).trimmed().toStdString(), "0");
}

TEST_F(FrameView, ViewGraphWithoutASelectedAlarmSaysSo) {
  CMainFrame& frame = Frame();
  frame.View().Grid().clearSelection();
  frame.View().Grid().SetFocusCell(-1, -1);
  Trigger(frame, CommandId::kViewGraph);
  ASSERT_EQ(world.boxes.shown.size(), 1u);
  EXPECT_NE(world.boxes.shown[0].find(world.texts.GetText(952)), std::string::npos) << world.boxes.shown[0];
}

TEST_F(FrameView, TechnicalSupportOpensTheSupportDialogWithItsFooter) {
  CMainFrame& frame = Frame();
  QString heading;
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<CSupportDlg*>(QApplication::activeModalWidget())) {
      heading = dialog->windowTitle();
      dialog->reject();
    }
  });
  Trigger(frame, CommandId::kTechnicalSupport);
  EXPECT_FALSE(heading.isNull()) << "the support dialog was shown";
}

TEST_F(FrameView, HelpBarFollowsTheSettingAndEveryHelpCommandTogglesIt) {
  SetSettingU8(world.settings.GetRecord(), SettingsField::showHelpBar, 0);
  CMainFrame& frame = Frame();
  EXPECT_FALSE(frame.HelpBarShown());
  EXPECT_TRUE(frame.HelpBar().isHidden());
  for (int command : {CommandId::kToggleHelpBar, CommandId::kHelpTopics, CommandId::kContextHelp}) {
    SCOPED_TRACE(command);
    Trigger(frame, command);
    EXPECT_TRUE(frame.HelpBarShown());
    EXPECT_FALSE(frame.HelpBar().isHidden());
    EXPECT_TRUE(frame.Menus().Action(CommandId::kHelpTopics)->isChecked());
    EXPECT_TRUE(frame.Menus().Action(CommandId::kToggleHelpBar)->isChecked());
    frame.OnToggleHelpBar();
    EXPECT_FALSE(frame.HelpBarShown());
    EXPECT_FALSE(frame.Menus().Action(CommandId::kHelpTopics)->isChecked());
  }
  frame.ShowHelpBar();
  emit frame.HelpBar().CloseRequested();
  EXPECT_FALSE(frame.HelpBarShown());
}

}  // namespace
}  // namespace korv::test
