#pragma once
// The strip above the alarm view that holds the ports' status bars, one under the other in port
// order, and, with more than one port, the scroll bar at its right that chooses which of them
// show. The strip never takes more than a share of the window (at most four bars), so that with
// many ports the alarm grid and the status panes stay in sight. Every scroll position shows as
// many whole bars as fit, the scroll position's bar first: the last position shows the last bars,
// so the strip keeps its height and the grid below it stays where it is. Scrolling down by one
// hides the lowest-numbered bar shown and shows the next one below the others; the mouse wheel
// over the bars scrolls them as it does over the scroll bar.

#include <QWidget>

class QHBoxLayout;
class QScrollBar;
class QVBoxLayout;
class QWheelEvent;

namespace korv {

class CPortBarArea : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMostBarsShown = 4;
  // The bars take at most this share of the height of the area's parent, but always one bar.
  static constexpr int kShareNumerator = 2, kShareDenominator = 5;

  explicit CPortBarArea(QWidget* parent = nullptr);

  // Puts a bar in its place among the others (bars are ordered by their port index).
  void AddBar(QWidget* bar, int port);
  // The scroll bar, at 0: its position is the first bar shown, counted in port order; its range
  // ends where the last bars fill the strip, and a page is the bars that fit.
  void CreateScrollBar();
  void DeleteScrollBar();
  QScrollBar* ScrollBar() const { return scrollBar_; }

  // How many bars fit the parent's present height.
  int BarsThatFit() const { return barsThatFit_; }

 protected:
  // The parent's resizes decide how many bars fit.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void FitTo(int parentHeight);
  void SetScrollRange();
  void ShowBars();

  QVBoxLayout* bars_;
  QHBoxLayout* row_;
  QScrollBar* scrollBar_ = nullptr;
  int barsThatFit_ = kMostBarsShown;
};

}  // namespace korv
