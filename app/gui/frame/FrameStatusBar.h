#pragma once
// The frame's status bar of eight panes: 0 the message pane (tool tips write here), 1 the count's
// label, 2 the unacknowledged count, 3 the clock's label, 4 the clock, 5 to 7 the lock keys. The
// count pane is white on red while alarms wait, red on white on the window's flashed seconds, else
// black on the button face; before the alarm store was first read it says so instead of a count.
// What the window waits for (a file another program holds) has a place of its own between the
// message pane and the count: a tool tip's text never covers it.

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
  // The alarm store has not been read yet: no count to show.
  void SetCountUnread();
  // The flashed look of the count pane while alarms wait, or its normal look.
  void SetCountFlashed(bool flashed);
  void SetClockText(const QString& text);
  // What the window waits for, one slot each: the alarm store (a reload that cannot read it now),
  // and the other files (the start's, a configuration change's). Empty: nothing.
  enum class NoticeSlot { kStore, kFiles };
  void SetNotice(NoticeSlot slot, const QString& text);
  // The notices shown, in slot order.
  QString Notice() const;
  // The text of pane 1 to 7 (pane 0 is the message).
  QString PaneText(int pane) const;
  QLabel* Pane(int pane) const;

 private:
  QLabel* AddPane(const QString& text, const QString& widthSample, bool border);

  void ShowCountColours();

  QLabel* panes_[kPaneCount] = {};
  QLabel* notice_ = nullptr;
  QString notices_[2];
  long count_ = 0;
  bool countRead_ = false;
  bool countFlashed_ = false;
};

}  // namespace korv
