// The help bar inside the frame: where its text opens, how wide it really is once the frame has
// laid it out, and which folder its help text and logo come from.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <map>
#include <set>

#include "app/gui/dialogs/HelpBar.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/support/QtEnvironment.h"
#include "store/settings/SettingsRecord.h"

namespace korv::test {
namespace {

// This width is used both to size the window and for the width sums below.
constexpr int kFrameWidth = 900;

class FrameHelpBar : public ::testing::Test {
 protected:
  // The help bar setting is turned on before any frame is made, so every frame here shows the bar.
  FrameHelpBar() { SetSettingU8(world.settings.GetRecord(), SettingsField::showHelpBar, 1); }

  // A 900 px window, not maximised (the offscreen screen is smaller than the first window).
  CMainFrame& ShownFrame() {
    CMainFrame& frame = world.MakeFrame();
    frame.setWindowState(Qt::WindowNoState);
    frame.resize(kFrameWidth, 600);
    frame.show();
    // Processing events lets the show and the layout finish before any width is read.
    QApplication::processEvents();
    return frame;
  }

  // The paragraph at the top of the help text's visible part.
  static std::string FirstVisibleLine(const CHelpBar& bar) {
    // Takes the text block under a point just inside the top-left of the view, trimmed of
    // surrounding spaces.
    return bar.Text()->cursorForPosition(QPoint(4, 4)).block().text().trimmed().toStdString();
  }

  static QWidget& AlarmArea(const CMainFrame& frame) { return *frame.findChild<QWidget*>("AlarmArea"); }

  FrameWorld world;
};

TEST_F(FrameHelpBar, OpensAtTheFirstLineOfTheHelpTextAndKeepsTheReadersPlace) {
  CMainFrame& frame = world.MakeFrame();
  CHelpBar& bar = frame.HelpBar();
  EXPECT_EQ(bar.Text()->textCursor().position(), 0) << "loaded: the text control's cursor is at the start";
  frame.resize(kFrameWidth, 600);
  frame.show();
  QApplication::processEvents();
  EXPECT_EQ(FirstVisibleLine(bar), "Welcome") << "shown";

  frame.HideHelpBar();
  frame.ShowHelpBar();
  QApplication::processEvents();
  EXPECT_EQ(FirstVisibleLine(bar), "Welcome") << "shown again";

  const int middle = bar.Topics()->count() / 2;  // far enough from the end to come to the top
  bar.OpenTopicRow(middle);
  const std::string topic = bar.Topics()->item(middle)->text().toStdString();
  EXPECT_EQ(FirstVisibleLine(bar), topic);
  frame.HideHelpBar();
  frame.ShowHelpBar();
  QApplication::processEvents();
  EXPECT_EQ(FirstVisibleLine(bar), topic) << "closing and opening the bar keeps the reader's place";
}

TEST_F(FrameHelpBar, MaximiseFillsTheClientAreaAndRestoreGivesTheWidthBack) {
  CMainFrame& frame = ShownFrame();
  CHelpBar& bar = frame.HelpBar();
  QWidget& alarms = AlarmArea(frame);
  const int own = bar.width();
  // The bar takes exactly its size hint, and the alarm area gets the rest: 900 minus that width.
  EXPECT_EQ(own, bar.sizeHint().width());
  EXPECT_EQ(alarms.width(), kFrameWidth - own);

  bar.findChild<QToolButton*>("maximiseButton")->click();
  QApplication::processEvents();
  EXPECT_TRUE(bar.Maximised());
  EXPECT_EQ(bar.width(), frame.centralWidget()->width());
  EXPECT_EQ(bar.x(), 0);
  EXPECT_EQ(alarms.width(), 0) << "the alarm view gives all its room to the bar";
  EXPECT_EQ(frame.width(), kFrameWidth) << "the window itself does not grow";

  bar.findChild<QToolButton*>("maximiseButton")->click();
  QApplication::processEvents();
  EXPECT_FALSE(bar.Maximised());
  EXPECT_EQ(bar.width(), own);
  EXPECT_EQ(alarms.width(), kFrameWidth - own);
}

TEST_F(FrameHelpBar, AHiddenBarLeavesTheWholeAreaToTheAlarms) {
  CMainFrame& frame = ShownFrame();
  frame.HideHelpBar();
  QApplication::processEvents();
  EXPECT_EQ(AlarmArea(frame).width(), kFrameWidth);
}

TEST_F(FrameHelpBar, TheHelpTextOfTheCurrentFolderComesBeforeTheProgramsOwn) {
  {
    CMainFrame& frame = world.MakeFrame();
    ASSERT_GT(frame.HelpBar().Topics()->count(), 0);
    EXPECT_EQ(frame.HelpBar().Topics()->item(0)->text(), "Welcome") << "the help shipped beside the program";
  }
  world.dir.Write("korvane help.ENG", "<VELMAR HELP FILE>\r\n<T>Local help\r\nWritten for this site.\r\n");
  CMainFrame& frame = world.MakeFrame();
  ASSERT_EQ(frame.HelpBar().Topics()->count(), 1);
  EXPECT_EQ(frame.HelpBar().Topics()->item(0)->text(), "Local help");
}

TEST_F(FrameHelpBar, TheLogoOfTheCurrentFolderComesBeforeTheProgramsOwn) {
  ScratchFolder program;
  // The program folder is kept apart from the current folder, so the two logos can be told apart.
  world.programFolder = program.Path();
  const auto writeLogo = [](const std::string& folder, int width) {
    QImage logo(width, 20, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(QString::fromStdString(folder + "/helpbarlogo.bmp"), "BMP"));
  };
  // Each call builds a new frame, so the logo is read from disk again.
  const auto logoWidth = [this] {
    return world.MakeFrame().HelpBar().findChild<QLabel*>("logo")->pixmap().width();
  };
  // The width shows which logo was loaded: 30 px for the program folder, 50 px for the current
  // folder.
  writeLogo(program.Path(), 30);
  EXPECT_EQ(logoWidth(), 30) << "beside the program";
  writeLogo(world.dir.Path(), 50);
  EXPECT_EQ(logoWidth(), 50) << "the current folder's";
}

// The help tells where a command is as "<Command> on the <Menu> menu": each such command is an
// item of that menu of the frame, under that name.
TEST_F(FrameHelpBar, EveryCommandTheHelpPlacesOnAMenuIsThere) {
  CMainFrame& frame = world.MakeFrame();
  const QString help = frame.HelpBar().Text()->toPlainText();
  std::map<std::string, std::set<std::string>> menus;
  for (const QAction* top : frame.menuBar()->actions()) {
    for (const QAction* item : top->menu()->actions()) {
      // Items are filed under their menu's text with "..." removed, so a command that opens a
      // dialog matches its name as written in the help.
      menus[top->text().toStdString()].insert(item->text().remove(QStringLiteral("...")).toStdString());
    }
  }
  // Captures one or more capitalised words as the command, and the single word before " menu" as
  // the menu. For example, "Print Setup on the File menu" gives "Print Setup" and "File".
  const QRegularExpression placed(QStringLiteral("([A-Z]\\w*(?: [A-Z]\\w*)*) on the (\\w+) menu"));
  int mentions = 0;
  for (auto match = placed.globalMatch(help); match.hasNext(); ++mentions) {
    const QRegularExpressionMatch m = match.next();
    const std::string command = m.captured(1).toStdString(), menu = m.captured(2).toStdString();
    ASSERT_TRUE(menus.contains(menu)) << "no menu " << menu;
    EXPECT_TRUE(menus[menu].contains(command)) << command << " is not on the " << menu << " menu";
  }
  // Requiring at least 8 matches keeps the test from passing on help text that places no command
  // at all.
  EXPECT_GE(mentions, 8) << "the help places the commands of every menu";
}

}  // namespace
}  // namespace korv::test
