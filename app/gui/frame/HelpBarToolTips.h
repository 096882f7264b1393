#pragma once
// The tool tips of the help bar's buttons, from the frame's table of tool tips: close, search,
// and maximise, whose tip says what a click does now (enlarge, or restore once enlarged). A tip
// is looked up each time it is asked for and also shows in the status bar's message pane, as
// the tool bar's tips do.

#include <QObject>

class QWidget;

namespace korv {

class CHelpBar;
class CLanguageTable;

class CHelpBarToolTips : public QObject {
  Q_OBJECT

 public:
  // Becomes a child of the bar and watches its buttons.
  CHelpBarToolTips(CHelpBar& bar, const CLanguageTable& texts);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Refresh(QWidget& button);

  CHelpBar& bar_;
  const CLanguageTable& texts_;
};

}  // namespace korv
