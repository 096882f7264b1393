// The frame with its alarm view and help bar: the grid shows the store's alarms and the new
// ones the core enters, and the frame's commands reach the view, the dialogs and the help bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/gui/dialogs/DataTimePeriodDialog.h"
#include "app/gui/dialogs/HelpBar.h"
#include "app/gui/dialogs/LinkStatic.h"
#include "app/gui/dialogs/SupportDialog.h"
#include "app/gui/frame/CommandIds.h"
#include "app/gui/frame/FrameMenus.h"
#include "app/gui/frame/FrameStatusBar.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/support/QtEnvironment.h"
#include "store/settings/SettingsRecord.h"
#include "store/sites/SitePaths.h"
#include "store/sites/SiteSettingsFromApp.h"
#include "store/time/DateFormat.h"

namespace korv::test {
namespace {

// 14 November 2023, the frame's day.
const std::vector<AlarmRecord> kThreeAlarms = {Alarm("_ABC001", {12, 40, 9, 14, 11, 23}, 5, 2),
                                               Alarm("_ABC002", {0, 5, 7, 14, 11, 23}, 3 | 0x80, 0),
                                               Alarm("AB01", {30, 12, 8, 14, 11, 23}, 2, 1, 1)};

// Tests that the main frame shows the stored alarms in its grid and that its menu commands reach
// the view, the dialogs, the graph viewer's launch and the help bar. Each test builds a FrameWorld
// with one port, the three alarms of kThreeAlarms and a display of today's alarms including
// acknowledged ones, and only then makes the frame through Frame(). Commands go through Trigger,
// the same QAction a menu click fires. Message boxes are answered in advance through world.boxes.
// A modal dialog is read and closed by a zero-delay timer that runs inside the dialog's own event
// loop.
class FrameView : public ::testing::Test {
 protected:
  // Runs before each test body, so the ports, the store and the display settings are in place
  // before Frame() makes the frame.
  FrameView() {
    world.UsePorts({0});
    world.WriteStore(kThreeAlarms);
    world.settings.GetDisplaySettings().displayMode = 1;  // today's alarms, acknowledged ones too
    world.settings.GetDisplaySettings().periodCode = 0;
  }
  // Reloads the alarms and updates the count after making the frame, so the grid and the count
  // pane match the store before any check; the frame belongs to world.
  CMainFrame& Frame() {
    CMainFrame& frame = world.MakeFrame();
    frame.ReloadAlarms();
    frame.UpdateAlarmCount();
    return frame;
  }
  // Fires the action the frame's menus hold for the command id, taking the same path as the
  // operator's click.
  void Trigger(CMainFrame& frame, int command) { frame.Menus().Action(command)->trigger(); }
  FrameWorld world;
};

// Two of the three stored alarms count as unacknowledged; entering one more through the core
// raises the rows from 3 to 4 and the count from 2 to 3.
TEST_F(FrameView, TheGridShowsTheStoredAlarmsAndANewOneOnTop) {
  CMainFrame& frame = Frame();
  EXPECT_EQ(frame.AlarmRowCount(), 3);
  EXPECT_EQ(frame.UnacknowledgedCount(), 2);
  EXPECT_EQ(frame.centralWidget()->findChild<CKorvaneView*>(), &frame.View());

  frame.Core().EnterNewAlarm(Alarm("AB01", {0, 0, 22, 14, 11, 23}, 4, 1));
  EXPECT_EQ(frame.AlarmRowCount(), 4);
  EXPECT_EQ(frame.UnacknowledgedCount(), 3);
  // Grid row 0 is the header, so row 1 is the top alarm; column 1 holds the site name.
  EXPECT_EQ(frame.View().Grid().GetItemText(1, 1).toStdString(), "AB01") << "the new alarm's row is the first";
}

TEST_F(FrameView, AcknowledgeSelectedAsksFirstAndActsOnTheRowsChosenBeforeTheBox) {
  CMainFrame& frame = Frame();
  frame.View().Grid().selectAll();
  // The answer is set before the trigger because the box is shown and answered while the command
  // runs.
  world.boxes.answer = kBoxCancel;
  Trigger(frame, CommandId::kAcknowledgeSelected);
  ASSERT_EQ(world.boxes.shown.size(), 1u);
  EXPECT_EQ(frame.UnacknowledgedCount(), 2) << "Cancel acknowledges nothing";

  world.boxes.answer = kBoxOk;
  // The toolbar's command id reaches the same handler and asks again before acknowledging every
  // selected row.
  Trigger(frame, CommandId::kAcknowledgeSelectedTool);
  EXPECT_EQ(world.boxes.shown.size(), 2u);
  EXPECT_EQ(frame.UnacknowledgedCount(), 0);
  // The count pane's text is trimmed because it may be padded.
  EXPECT_EQ(frame.Panes().PaneText(CFrameStatusBar::kCountPane).trimmed().toStdString(), "0");
}

TEST_F(FrameView, ViewGraphWithoutASelectedAlarmSaysSo) {
  CMainFrame& frame = Frame();
  // Both the selection and the focus cell are cleared, so no alarm counts as chosen.
  frame.View().Grid().clearSelection();
  frame.View().Grid().SetFocusCell(-1, -1);
  Trigger(frame, CommandId::kViewGraph);
  ASSERT_EQ(world.boxes.shown.size(), 1u);
  EXPECT_NE(world.boxes.shown[0].find(world.texts.GetText(952)), std::string::npos) << world.boxes.shown[0];
}

// The alarm of _ABC001 on its channel 3 (index 2), whose data was downloaded; the graph viewer
// lies in the working folder.
TEST_F(FrameView, ViewGraphOnASelectedAlarmStartsTheGraphViewerOnItsSiteAndChannel) {
  // The date order is set before the frame exists, and the expected date below is formatted with
  // the same order 1.
  SetSettingU8(world.settings.GetRecord(), SettingsField::dateOrder, 1);
  std::ofstream(world.dir / "ostrel32.exe") << "viewer";
  std::string part1 = "_ABC", part2 = "001";
  // The folder comes from the same settings the frame reads, so the data file lands where the
  // frame looks for it.
  const std::string siteFolder = BuildSiteDataPath(part1, part2, SiteSettingsFromApp(world.settings, world.texts));
  std::filesystem::create_directories(siteFolder);
  std::ofstream(siteFolder + "/A0001001.03H") << "data";
  CMainFrame& frame = Frame();
  // The search starts at grid row 1, past the header; selectRow takes a model row, hence row - 1.
  int row = 1;
  while (row < frame.View().Grid().GetRowCount() && frame.View().Grid().GetItemText(row, 1) != "_ABC001") ++row;
  frame.View().Grid().selectRow(row - 1);  // the grid's model has no header row

  std::string title;
  // The timer fires inside the dialog's event loop started by Trigger; with no modal dialog open,
  // title stays empty and the check fails.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<CDataTimePeriodDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    title = dialog->windowTitle().toStdString();
    dialog->accept();
  });
  Trigger(frame, CommandId::kViewGraph);
  EXPECT_EQ(title, "Data Time Period - _ABC001");
  ASSERT_EQ(world.launcher.launches.size(), 1u);
  const Launch& launch = world.launcher.launches[0];
  EXPECT_EQ(launch.program, world.dir / "ostrel32.exe");
  EXPECT_EQ(launch.folder, world.dir.Path());
  // Seven days up to now on the alarm's channel, dated the frame's day in the configured order.
  const std::vector<std::string> words{"7", "_ABC", "001", "2", "7", "7", FormatDateByOrder(2023, 11, 14, 1)};
  EXPECT_EQ(launch.arguments, words);
}

TEST_F(FrameView, TechnicalSupportShowsItsHeadingFooterLinksAndTheSupportText) {
  // The file has CRLF line ends, while the expected support text has LF ones.
  world.dir.Write("techsprt.txt", "Call us on weekdays.\r\nHave your site id ready.\r\n");
  CMainFrame& frame = Frame();
  struct Shown {
    std::string heading, footer, supportText;
    std::vector<std::string> labels, links, urls;
  } shown;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<CSupportDlg*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    shown.heading = dialog->windowTitle().toStdString();
    shown.footer = dialog->findChild<QLabel*>("footer")->text().toStdString();
    shown.supportText = dialog->SupportText().toStdString();
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
      // Links and named labels such as "footer" are skipped, leaving only the captions beside the
      // links.
      if (qobject_cast<const CLinkStatic*>(label) == nullptr && label->objectName().isEmpty()) {
        shown.labels.push_back(label->text().toStdString());
      }
    }
    for (int i = 0; i < 3; ++i) {
      shown.links.push_back(dialog->Link(i)->text().toStdString());
      shown.urls.push_back(dialog->Link(i)->Url().toStdString());
    }
    dialog->reject();
  });
  Trigger(frame, CommandId::kTechnicalSupport);
  EXPECT_EQ(shown.heading, "Technical Support");
  EXPECT_EQ(shown.footer, world.texts.GetText(89)) << "the footer line is replaced by text 89";
  EXPECT_EQ(shown.labels, (std::vector<std::string>{"Web:", "Help:", "Sales:"}));
  EXPECT_EQ(shown.links, (std::vector<std::string>{"https://korvane.example", "help@korvane.example", "sales@korvane.example"}));
  EXPECT_EQ(shown.urls, (std::vector<std::string>{"https://korvane.example", "mailto:help@korvane.example",
                                                  "mailto:sales@korvane.example"}));
  EXPECT_EQ(shown.supportText, "Call us on weekdays.\nHave your site id ready.\n") << "techsprt.txt of the working folder";
}

TEST_F(FrameView, HelpBarFollowsTheSettingAndEveryHelpCommandTogglesIt) {
  // The help bar is switched off in the settings before the frame reads them, so it starts hidden.
  SetSettingU8(world.settings.GetRecord(), SettingsField::showHelpBar, 0);
  CMainFrame& frame = Frame();
  EXPECT_FALSE(frame.HelpBarShown());
  EXPECT_TRUE(frame.HelpBar().isHidden());
  // Each command shows the bar, and OnToggleHelpBar hides it again, so every pass starts from a
  // hidden bar.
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
  // The bar's own close request hides it just as the toggle does.
  emit frame.HelpBar().CloseRequested();
  EXPECT_FALSE(frame.HelpBarShown());
}

}  // namespace
}  // namespace korv::test
