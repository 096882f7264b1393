/*
 * Checks CHelpBar, the side bar that reads a marked help text from the folders in HelpBarFiles,
 * shows it formatted, lists its titles as topics, searches it and highlights a range. The fixture
 * writes kHelp into a scratch folder under the name the bar looks for with extension "eng", and
 * builds a fresh bar before each test, so every fixture test starts from the loaded text with no
 * search and no highlight. FormatAt and PositionOf read back the shown document; its character
 * positions are the same numbers the bar keeps in list rows under Qt::UserRole and returns from
 * Highlight().
 */
#include "app/gui/dialogs/HelpBar.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextEdit>

#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/support/EventsUntil.h"
#include "app/support/HeldFile.h"
#include "app/support/RequestedWaits.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::EventsUntil;
using test::HeldFile;
using test::RequestedWaits;

// The text before the marker line is not help. It holds two <T> titles and three "modem" hits: one
// before any title, one under Alarms and one under Ports. One line each is bold, italic or plain,
// so every format the bar draws is present.
constexpr const char* kHelp =
    "<VELMAR HELP FILE>\r\n"
    "Before any title: modem.\r\n"
    "<T>Alarms\r\n"
    "An alarm <B>turns red.\r\n"
    "The modem answers the call.\r\n"
    "<T>Ports\r\n"
    "<I>Each modem has a bar.\r\n";

class HelpBarTest : public ::testing::Test {
 protected:
  // test::GuiApp() is called before any widget is made; the bar loads the file while it is
  // constructed.
  void SetUp() override {
    test::GuiApp();
    dir_.Write("Korvane Help.eng", kHelp);
    // The sixth text is the row the results list shows when a search finds nothing.
    bar_ = std::make_unique<CHelpBar>(HelpBarTexts{"Help", "Topics", "Results", "Search:", "Type a word", "No match"},
                                      HelpBarFiles{{dir_.Path()}, "eng"});
    bar_->resize(300, 600);
  }

  // QTextCursor::charFormat gives the format of the character before the cursor, so the cursor
  // goes one past the position to read the character at it.
  QTextCharFormat FormatAt(int position) const {
    QTextCursor cursor(bar_->Text()->document());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
  }
  // Returns -1 when the text is not shown, which makes any later position check fail rather than
  // match.
  int PositionOf(const QString& text) const { return static_cast<int>(bar_->Text()->toPlainText().indexOf(text)); }

  test::ScratchFolder dir_;
  std::unique_ptr<CHelpBar> bar_;
};

// A help text another program holds (as a writer, or rewriting it in place) is never waited for:
// the bar says so at once, and shows the text at the first second after the hold.
TEST(HelpBarHeldText, SaysItWaitsAndShowsTheTextOnceTheHoldEnds) {
  // Each kind of hold gets its own folder, holder and bar, so the second pass starts with nothing
  // loaded.
  for (HeldFile::Hold hold : {HeldFile::Hold::kExclusive, HeldFile::Hold::kRewriting}) {
    test::ScratchFolder dir;
    dir.Write("Korvane Help.eng", kHelp);
    auto held = std::make_unique<HeldFile>(dir / "Korvane Help.eng", hold);
    ASSERT_TRUE(held->Ok());
    RequestedWaits waits;
    CHelpBar bar(HelpBarTexts{"Help", "Topics", "Results", "Search:", "Type a word", "No match"},
                 HelpBarFiles{{dir.Path()}, "eng"});
    EXPECT_EQ(bar.Text()->toPlainText().toStdString(),
              "The help waits for the help text, which another program is using (" + dir / "Korvane Help.eng" + ").");
    EXPECT_EQ(bar.Topics()->count(), 0);
    held->Release();
    // EventsUntil keeps the event loop running, so the bar can retry on its own and fill its two
    // topics once the hold is gone.
    EXPECT_TRUE(EventsUntil([&] { return bar.Topics()->count() == 2; }));
    EXPECT_TRUE(bar.Text()->toPlainText().contains("The modem answers the call."));
    EXPECT_LT(waits.Total(), std::chrono::milliseconds(50)) << "the window's thread never waits for the holder";
  }
}

// A topic row keeps the title's position in the shown text. A title is drawn bold at one and a
// half times the default size (a 10 pt default gives 15 pt). A <B> line is bold, an <I> line
// italic and an unmarked line blue, and the markers are left out of the shown text.
TEST_F(HelpBarTest, TitlesAreLargeBoldTopicsAndPlainTextIsBlue) {
  ASSERT_EQ(bar_->Topics()->count(), 2);
  EXPECT_EQ(bar_->Topics()->item(0)->text(), "Alarms");
  EXPECT_EQ(bar_->Topics()->item(0)->data(Qt::UserRole).toInt(), PositionOf("Alarms"));
  const qreal base = bar_->Text()->document()->defaultFont().pointSizeF();
  const QTextCharFormat title = FormatAt(PositionOf("Alarms"));
  EXPECT_EQ(title.fontWeight(), QFont::Bold);
  EXPECT_DOUBLE_EQ(title.fontPointSize(), base * 3 / 2);
  EXPECT_EQ(FormatAt(PositionOf("turns")).fontWeight(), QFont::Bold);
  EXPECT_TRUE(FormatAt(PositionOf("Each")).fontItalic());
  EXPECT_EQ(FormatAt(PositionOf("The modem")).foreground().color(), QColor(0, 60, 181));
  EXPECT_FALSE(bar_->Text()->toPlainText().contains("<B>"));
}

// The search ignores case: "MODEM" finds each lower-case "modem". The hit rows keep a position of
// zero or more, which sets them apart from the topic rows. While hits are listed, the results list
// takes the topic list's place.
TEST_F(HelpBarTest, SearchListsHitsUnderTheirTopicsAndHighlightsTheFirst) {
  bar_->SearchEdit()->setText("MODEM");
  bar_->Search();
  QListWidget* results = bar_->Results();
  ASSERT_EQ(results->count(), 5);  // the hit before any title, then Alarms, hit, Ports, hit
  EXPECT_GE(results->item(0)->data(Qt::UserRole).toInt(), 0);
  EXPECT_EQ(results->item(1)->text(), "Alarms");
  EXPECT_EQ(results->item(3)->text(), "Ports");
  EXPECT_TRUE(bar_->ResultsAreHits());
  EXPECT_TRUE(results->isVisibleTo(bar_.get()));
  EXPECT_FALSE(bar_->Topics()->isVisibleTo(bar_.get()));
  // Row 1 is opened: here a topic row, so its title is highlighted.
  const int alarms = PositionOf("Alarms");
  // The end is exclusive: "Alarms" is six characters long, so the highlight runs from its start to
  // start + 6.
  EXPECT_EQ(bar_->Highlight(), std::make_pair(alarms, alarms + 6));
  EXPECT_TRUE(FormatAt(alarms).fontUnderline());
  EXPECT_EQ(FormatAt(alarms).foreground().color(), QColor(255, 0, 0));
}

// The range runs from the bold line "An alarm turns red." into the plain blue line after it, so
// the highlight has to keep two different formats to give back.
TEST_F(HelpBarTest, AHighlightAcrossTwoFormatsGivesEachPartItsOwnFormatBack) {
  const int start = PositionOf("turns");
  const int end = PositionOf("answers");
  bar_->HighlightRange(start, end);
  EXPECT_TRUE(FormatAt(start).fontUnderline());
  // end - 3 is the "e" of "modem" on the plain line, inside the range, so it is underlined and red
  // like the bold part.
  EXPECT_TRUE(FormatAt(end - 3).fontUnderline());
  EXPECT_EQ(FormatAt(end - 3).foreground().color(), QColor(255, 0, 0));
  // Moving the highlight elsewhere puts back the bold black part and the normal blue part, each
  // with its own format.
  bar_->HighlightRange(PositionOf("Each"), PositionOf("Each") + 4);  // the next one restores the last
  EXPECT_EQ(FormatAt(start).fontWeight(), QFont::Bold);
  EXPECT_EQ(FormatAt(start).foreground().color(), QColor(Qt::black));
  EXPECT_EQ(FormatAt(end - 3).fontWeight(), QFont::Normal);
  EXPECT_EQ(FormatAt(end - 3).foreground().color(), QColor(0, 60, 181));
  EXPECT_FALSE(FormatAt(end - 3).fontUnderline());
  // Clearing puts back the last range's format and sets the pair to (-1, -1).
  bar_->ClearHighlight();
  EXPECT_TRUE(FormatAt(PositionOf("Each")).fontItalic());
  EXPECT_FALSE(FormatAt(PositionOf("Each")).fontUnderline());
  EXPECT_EQ(bar_->Highlight(), std::make_pair(-1, -1));
}

TEST_F(HelpBarTest, NoMatchShowsTheGreyTextAndRemovesTheHighlight) {
  // A highlight is opened first so that the test can see the failed search remove it.
  bar_->OpenTopicRow(1);
  ASSERT_NE(bar_->Highlight().first, -1);
  bar_->SearchEdit()->setText("nowhere");
  bar_->Search();
  ASSERT_EQ(bar_->Results()->count(), 1);
  EXPECT_EQ(bar_->Results()->item(0)->text(), "No match");
  // The placeholder row is grey (128, 128, 128), and ResultsAreHits tells it apart from real hit
  // rows.
  EXPECT_EQ(bar_->Results()->item(0)->foreground().color(), QColor(128, 128, 128));
  EXPECT_FALSE(bar_->ResultsAreHits());
  EXPECT_EQ(bar_->Highlight(), std::make_pair(-1, -1));
  bar_->OpenResultRow(0);  // the placeholder does nothing
  EXPECT_EQ(bar_->Highlight(), std::make_pair(-1, -1));
}

// ToggleMaximise returns 1 when it widens the bar and 0 when it restores it; the extra width is
// the parent's whole width, here 1000.
TEST_F(HelpBarTest, MaximiseAddsTheParentsWidthAndRestoreGivesItBack) {
  QWidget frame;
  frame.resize(1000, 700);
  bar_->setParent(&frame);
  EXPECT_EQ(bar_->ToggleMaximise(), 1);
  EXPECT_EQ(bar_->ExtraWidth(), 1000);
  EXPECT_EQ(bar_->ToggleMaximise(), 0);
  EXPECT_EQ(bar_->ExtraWidth(), 0);
  // The frame is a local that deletes its child widgets when it goes, so the bar is taken out
  // first; otherwise the frame would delete it while bar_ still owns it.
  bar_->setParent(nullptr);
}

// Dragging adds the distance the pointer moved left of where the press was: pressing at 5 and
// moving to -45 gives 50. A move right of the press (300) would give less than zero, so the width
// stays at the base. Once the button is released, moves do nothing.
TEST_F(HelpBarTest, DraggingTheLeftEdgeWidensAndNeverNarrowsBelowTheBase) {
  const QSize base = bar_->sizeHint();
  auto mouse = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(x, 100), QPointF(x, 100), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(bar_.get(), &event);
  };
  mouse(QEvent::MouseButtonPress, 5, Qt::LeftButton);
  mouse(QEvent::MouseMove, -45, Qt::LeftButton);
  EXPECT_EQ(bar_->ExtraWidth(), 50);
  EXPECT_EQ(bar_->sizeHint().width(), base.width() + 50);
  mouse(QEvent::MouseMove, 300, Qt::LeftButton);
  EXPECT_EQ(bar_->ExtraWidth(), 0);
  mouse(QEvent::MouseButtonRelease, 300, Qt::NoButton);
  mouse(QEvent::MouseMove, -100, Qt::NoButton);
  EXPECT_EQ(bar_->ExtraWidth(), 0);
}

// No help file exists for "deu" and no English one either, so the bar stays empty and any search
// shows only the placeholder row.
TEST(HelpBarFile, NoHelpFileLeavesTheTextEmptyAndSearchFindsNothing) {
  test::GuiApp();
  test::ScratchFolder dir;
  CHelpBar bar(HelpBarTexts{"Help", "Topics", "Results", "Search:", "Type", "No match"}, HelpBarFiles{{dir.Path()}, "deu"});
  EXPECT_TRUE(bar.Text()->toPlainText().isEmpty());
  EXPECT_EQ(bar.Topics()->count(), 0);
  bar.SearchEdit()->setText("x");
  bar.Search();
  EXPECT_EQ(bar.Results()->item(0)->text(), "No match");
}

}  // namespace
}  // namespace korv
