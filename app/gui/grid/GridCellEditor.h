#pragma once
// The grid's in-place text editor: a line edit laid over one cell. The key that started the edit
// decides where the caret goes; Tab, Enter and Esc (and, unless the edit began with a mouse
// click, the page and arrow keys) end it, as does losing the focus. Each edit sends exactly one
// end-of-edit notice carrying the text and the key that ended it (Esc restores the first text),
// then the editor closes and deletes itself. Keys are the platform's key codes (Enter 13, Esc 27,
// arrows 0x25 to 0x28); first key 1 stands for the left mouse button.

#include <QLineEdit>
#include <QRect>

#include "app/gui/grid/GridTypes.h"

namespace korv {

constexpr int kEndLabelEditCode = -100 - 6;  // the end-of-label-edit code of list notifications
constexpr unsigned kKeyLeftButton = 1;
constexpr unsigned kKeyBackspace = 8;
constexpr unsigned kKeyTab = 9;
constexpr unsigned kKeyEnter = 13;
constexpr unsigned kKeyEscape = 27;
constexpr unsigned kKeyPageUp = 0x21;
constexpr unsigned kKeyPageDown = 0x22;
constexpr unsigned kKeyLeft = 0x25;
constexpr unsigned kKeyDown = 0x28;

// The end-of-edit notice: header (control id, code) and item (row, column, mask text and item
// data, the text, item data = the key that ended the edit).
struct GridEditNotice {
  int controlId = 0;
  int code = kEndLabelEditCode;
  GV_ITEM item;
};

class CGridCellEditor : public QLineEdit {
  Q_OBJECT
 public:
  // parent: the grid's drawing area; rect: the cell in the parent's coordinates.
  CGridCellEditor(QWidget* parent, const QRect& rect, int controlId, int row, int col, const QString& initialText,
                  unsigned firstKey);
  ~CGridCellEditor() override;

  // Reports the text once and closes the editor.
  void EndEdit();

  unsigned LastKey() const { return lastKey_; }
  bool ExitsOnArrows() const { return exitOnArrows_; }
  QRect EditRect() const { return editRect_; }

 signals:
  void EditEnded(const korv::GridEditNotice& notice);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void StartWith(unsigned firstKey);
  void Finish(unsigned key);
  void WidenToText();

  int controlId_;
  int row_;
  int col_;
  QString initialText_;
  unsigned lastKey_ = 0;
  bool exitOnArrows_;
  QRect editRect_;
  bool ended_ = false;
};

}  // namespace korv
