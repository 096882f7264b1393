#pragma once
// The window's own flash while alarms wait. The window manager's attention request shows
// nothing while the window is in front, so the window flashes by itself as well: on a flashed
// second the title leads with the unacknowledged count ("Unacknowledged: 3 - Korvane V4.84")
// and the count pane turns red on white; the next second puts both back.

#include <QString>

class QWidget;

namespace korv {

class CFrameStatusBar;

class CWindowFlash {
 public:
  // countLabel: the count pane's label, which also leads the flashed title.
  CWindowFlash(QWidget& window, CFrameStatusBar& panes, QString countLabel);

  // The title the window means; shown as it is, or with the count in front on a flashed second.
  void SetTitle(const QString& title);
  const QString& Title() const { return title_; }

  void Show(bool flashed, int count);
  bool Flashed() const { return flashed_; }

 private:
  void ShowTitle();

  QWidget& window_;
  CFrameStatusBar& panes_;
  QString countLabel_;
  QString title_;
  bool flashed_ = false;
  int count_ = 0;
};

}  // namespace korv
