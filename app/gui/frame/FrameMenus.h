#pragma once
// The frame's menu bar and tool bar. Every command is a QAction carrying its command id; the
// texts are language texts, the menus' own and the tool bar's tips.

#include <QString>

#include <map>

class QAction;
class QMenu;
class QMainWindow;
class QToolBar;

namespace korv {

class CLanguageTable;

class CFrameMenus {
 public:
  CFrameMenus(QMainWindow& frame, const CLanguageTable& texts);

  // The action of a command id, or null.
  QAction* Action(int commandId) const;
  QToolBar* ToolBar() const { return toolBar_; }

  // Without the acknowledge right the menu command is greyed and the tool button disabled.
  void ApplyAcknowledgeRight(bool granted);

 private:
  QAction* Add(QMenu& menu, int commandId, int textNumber);

  const CLanguageTable& texts_;
  std::map<int, QAction*> actions_;
  QToolBar* toolBar_ = nullptr;
};

// The tool tip of a control id (tool bar and help bar), or 0 when it has none.
int ToolTipTextNumber(int controlId, bool helpBarMaximised);

}  // namespace korv
