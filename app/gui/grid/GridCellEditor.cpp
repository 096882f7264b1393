/*
 * Runs one in-place edit: the constructor shows and focuses the editor and places the caret by the
 * first key, keys edit or end it through Finish, and every ending goes through EndEdit.
 */
#include "app/gui/grid/GridCellEditor.h"

#include <QKeyEvent>
#include <QPointer>

namespace korv {
namespace {

// Ending an edit moves the focus and closes the window, which would end it again: the whole
// program has one edit ending at a time.
bool gEnding = false;

// Up and Right take the codes just after Left, 0x26 and 0x27; 0 marks a key that is not a page or
// arrow key.
unsigned NavigationKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyLeft + 1;
    case Qt::Key_Right: return kKeyLeft + 2;
    case Qt::Key_Down: return kKeyDown;
    default: return 0;
  }
}

}  // namespace

CGridCellEditor::CGridCellEditor(QWidget* parent, const QRect& rect, int controlId, int row, int col,
                                 const QString& initialText, unsigned firstKey)
    : QLineEdit(parent),
      controlId_(controlId),
      row_(row),
      col_(col),
      initialText_(initialText),
      exitOnArrows_(firstKey != kKeyLeftButton),
      editRect_(rect) {
  setAttribute(Qt::WA_DeleteOnClose);
  if (parent) setFont(parent->font());
  setFrame(true);
  setGeometry(editRect_);
  setText(initialText_);
  show();
  setFocus();
  StartWith(firstKey);
}

CGridCellEditor::~CGridCellEditor() = default;

void CGridCellEditor::StartWith(unsigned firstKey) {
  // A mouse click or Enter keeps the text with the caret at its end; Backspace does the same, then
  // deletes the last character.
  if (firstKey == kKeyLeftButton || firstKey == kKeyEnter) {
    end(false);
  } else if (firstKey == kKeyBackspace) {
    end(false);
    backspace();
  } else if (firstKey == kKeyTab || (firstKey >= 32 && firstKey <= 40)) {
    selectAll();
  } else {
    selectAll();
    insert(QString(QChar(static_cast<char16_t>(firstKey))));
    WidenToText();
  }
}

bool CGridCellEditor::event(QEvent* e) {
  // Tab belongs to the editor, not to the focus chain.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab) {
    keyPressEvent(static_cast<QKeyEvent*>(e));
    return true;
  }
  return QLineEdit::event(e);
}

void CGridCellEditor::keyPressEvent(QKeyEvent* e) {
  const unsigned nav = NavigationKey(e->key());
  if (nav != 0) {
    // Without a mouse start, or with Ctrl held, a page or arrow key ends the edit; otherwise it
    // moves the caret.
    if (exitOnArrows_ || (e->modifiers() & Qt::ControlModifier)) {
      Finish(nav);
      return;
    }
    QLineEdit::keyPressEvent(e);
    return;
  }
  switch (e->key()) {
    case Qt::Key_Tab:
      Finish(kKeyTab);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Finish(kKeyEnter);
      return;
    case Qt::Key_Escape:
      setText(initialText_);
      Finish(kKeyEscape);
      return;
    default:
      QLineEdit::keyPressEvent(e);
      WidenToText();
  }
}

void CGridCellEditor::WidenToText() {
  // Two spaces of margin; the rectangle only grows, to at most the parent's right edge: 80 wide
  // with text 120 gives right = left + 119.
  const int width = fontMetrics().horizontalAdvance(text() + QStringLiteral("  "));
  if (width <= editRect_.width()) return;
  int right = editRect_.left() + width - 1;
  if (parentWidget()) right = std::min(right, parentWidget()->rect().right());
  editRect_.setRight(std::max(right, editRect_.right()));
  setGeometry(editRect_);
}

void CGridCellEditor::Finish(unsigned key) {
  // Stored before moving the focus, because the focus move can end the edit through focusOutEvent,
  // and the notice reads lastKey_.
  lastKey_ = key;
  if (parentWidget()) parentWidget()->setFocus();
  EndEdit();  // also where the focus could not move (a window that is not active)
}

void CGridCellEditor::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  EndEdit();
}

void CGridCellEditor::EndEdit() {
  if (gEnding || ended_) return;
  gEnding = true;
  ended_ = true;
  GridEditNotice notice;
  notice.controlId = controlId_;
  notice.item.row = row_;
  notice.item.col = col_;
  notice.item.mask = GVIF_TEXT | GVIF_PARAM;
  notice.item.text = text();
  notice.item.lParam = static_cast<GridParam>(lastKey_);
  // A handler of the notice may delete the editor, so it is closed only if it still exists.
  QPointer<CGridCellEditor> self(this);
  emit EditEnded(notice);
  if (self) close();
  gEnding = false;
}

}  // namespace korv
