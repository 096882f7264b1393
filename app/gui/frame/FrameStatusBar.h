#pragma once
// The frame's status bar of eight panes: 0 the message pane (tool tips write here over a lasting
// notice), 1 the count's label, 2 the unacknowledged count, 3 the clock's label, 4 the clock, 5 to
// 7 the lock keys. The count pane is white on red while alarms wait, red on white on the window's
// flashed seconds, else black on the button face.

#include <QStatusBar>

class QLabel;

namespace korv {

class CLanguageTable;

class CFrameStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  static constexpr int kPaneCount = 8;
  static constexpr int kCountPane = 2;
  static constexpr int kClockPane = 4;

  CFrameStatusBar(QWidget* parent, const CLanguageTable& texts);

  // A negative count shows as 0.
  void SetCount(long count);
  // The flashed look of the count pane while alarms wait, or its normal look.
  void SetCountFlashed(bool flashed);
  void SetClockText(const QString& text);
  // A lasting word in the message pane (empty: none), such as a store that cannot be read now. A
  // tool tip's text covers it while it shows; then it comes back.
  void SetNotice(const QString& text);
  QString Notice() const;
  // The text of pane 1 to 7 (pane 0 is the message).
  QString PaneText(int pane) const;
  QLabel* Pane(int pane) const;

 private:
  QLabel* AddPane(const QString& text, const QString& widthSample, bool border);

  void ShowCountColours();

  QLabel* panes_[kPaneCount] = {};
  QLabel* notice_ = nullptr;
  long count_ = 0;
  bool countFlashed_ = false;
};

}  // namespace korv
