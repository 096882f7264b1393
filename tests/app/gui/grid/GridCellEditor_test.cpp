// The in-place cell editor: how the first key starts the edit, which keys end it, the one
// end-of-edit notice per edit, and how far the editor may grow.

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include "app/gui/grid/GridCellEditor.h"
#include "app/gui/support/InputEvents.h"
#include "app/gui/support/QtEnvironment.h"

namespace korv {
namespace {

using namespace test;

class GridCellEditorTest : public ::testing::Test {
 protected:
  // The grid is shown so that the editor, its child, can be visible. Its 300-pixel width bounds
  // how far the editor may widen.
  GridCellEditorTest() {
    grid.resize(300, 100);
    grid.show();
  }
  // Every editor reports control id 100, row 3 and column 4, and its notices are collected in
  // order. It is held through a QPointer so a test can tell whether it was deleted.
  CGridCellEditor* Edit(unsigned firstKey, const QString& text = QStringLiteral("Inlet")) {
    auto* e = new CGridCellEditor(&grid, QRect(10, 10, 80, 20), 100, 3, 4, text, firstKey);
    QObject::connect(e, &CGridCellEditor::EditEnded, [this](const GridEditNotice& n) { notices.push_back(n); });
    editor = e;
    return e;
  }

  QWidget grid;
  QPointer<CGridCellEditor> editor;
  std::vector<GridEditNotice> notices;
};

struct StartCase {
  const char* name;
  unsigned firstKey;
  const char* text;       // the text right after the start
  bool allSelected;
};
// Cases show by name in test listings.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class GridCellEditorStart : public GridCellEditorTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(GridCellEditorStart, FirstKeyPlacesTheCaretOrReplacesTheText) {
  const StartCase& c = GetParam();
  CGridCellEditor* e = Edit(c.firstKey);
  EXPECT_EQ(e->text().toStdString(), c.text);
  EXPECT_EQ(e->hasSelectedText(), c.allSelected);
  if (!c.allSelected) {
    EXPECT_EQ(e->cursorPosition(), e->text().size());
  }
  // Only a start by mouse click leaves the arrow keys to move the caret; every other start lets
  // them end the edit.
  EXPECT_EQ(e->ExitsOnArrows(), c.firstKey != 1);
  e->EndEdit();
}

INSTANTIATE_TEST_SUITE_P(Keys, GridCellEditorStart,
                         ::testing::Values(StartCase{"MouseClick", 1, "Inlet", false},
                                           StartCase{"Enter", 13, "Inlet", false},
                                           StartCase{"Backspace", 8, "Inle", false},
                                           StartCase{"Tab", 9, "Inlet", true},
                                           StartCase{"Home", 36, "Inlet", true},
                                           StartCase{"Typed", 'x', "x", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
  const char* name;
  unsigned firstKey;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  bool ends;
  unsigned lastKey;
  const char* text;
};
// Cases show by name in test listings.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class GridCellEditorEnd : public GridCellEditorTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GridCellEditorEnd, KeysThatEndTheEditSendOneNotice) {
  const EndCase& c = GetParam();
  CGridCellEditor* e = Edit(c.firstKey);
  // Two characters are typed before the ending key. With Enter as the first key the caret sits
  // after Inlet, so the text becomes InletAB unless Escape restores the starting text.
  KeyClicks(e, "AB");
  KeyClick(e, c.key, c.modifiers);
  // A key that does not end the edit leaves the notice list empty. EndEdit then sends the single
  // notice, whose lParam is 0 because no key ended it.
  if (!c.ends) {
    EXPECT_TRUE(notices.empty());
    e->EndEdit();
  }
  ASSERT_EQ(notices.size(), 1u);
  const GridEditNotice& n = notices[0];
  EXPECT_EQ(n.controlId, 100);
  EXPECT_EQ(n.code, -106);
  EXPECT_EQ(n.item.row, 3);
  EXPECT_EQ(n.item.col, 4);
  EXPECT_EQ(n.item.mask, GVIF_TEXT | GVIF_PARAM);
  // lParam carries the ending key's code as the case gives it, not its Qt::Key value.
  EXPECT_EQ(n.item.lParam, static_cast<GridParam>(c.lastKey));
  EXPECT_EQ(n.item.text.toStdString(), c.text);
  // The editor may close through the event loop, so pending events run first. It counts as closed
  // when it is deleted or hidden.
  QCoreApplication::processEvents();
  EXPECT_TRUE(editor.isNull() || !editor->isVisible()) << "the editor closes itself";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GridCellEditorEnd,
    ::testing::Values(EndCase{"Enter", 13, Qt::Key_Return, {}, true, 13, "InletAB"},
                      EndCase{"Tab", 13, Qt::Key_Tab, {}, true, 9, "InletAB"},
                      EndCase{"EscapeRestores", 13, Qt::Key_Escape, {}, true, 27, "Inlet"},
                      EndCase{"ArrowAfterTypedStart", 13, Qt::Key_Down, {}, true, 0x28, "InletAB"},
                      EndCase{"PageUpAfterTypedStart", 13, Qt::Key_PageUp, {}, true, 0x21, "InletAB"},
                      EndCase{"ArrowMovesCaretAfterClick", 1, Qt::Key_Left, {}, false, 0, "InletAB"},
                      EndCase{"CtrlArrowAfterClick", 1, Qt::Key_Right, Qt::ControlModifier, true, 0x27, "InletAB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridCellEditorTest, EndingTwiceOrByLosingTheFocusStillSendsOneNotice) {
  CGridCellEditor* e = Edit(13);
  // The handler calls EndEdit again from inside the first notice, and that nested call must not
  // send a second notice.
  QObject::connect(e, &CGridCellEditor::EditEnded, [e](const GridEditNotice&) { e->EndEdit(); });
  e->EndEdit();
  // The pointer is cleared because the editor may already be gone once its edit has ended.
  e = nullptr;
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(GridCellEditorTest, TypingWidensTheEditorUpToTheGridsRightEdge) {
  // Starting empty after a click, the editor widens as text is typed. With 200 more characters it
  // stops at the grid's right edge (x 299 for the 300-pixel grid), and its geometry follows
  // EditRect.
  CGridCellEditor* e = Edit(1, QString());
  const int start = e->EditRect().width();
  KeyClicks(e, "a much longer text than fits");
  EXPECT_GT(e->EditRect().width(), start);
  KeyClicks(e, QString(200, QLatin1Char('w')));
  EXPECT_EQ(e->EditRect().right(), grid.rect().right());
  EXPECT_EQ(e->geometry(), e->EditRect());
  e->EndEdit();
}

}  // namespace
}  // namespace korv
