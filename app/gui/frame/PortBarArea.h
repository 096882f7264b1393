#pragma once
// The strip above the alarm view that holds the ports' status bars, one under the other in port
// order, and, with more than one port, the scroll bar at its right that chooses which of them
// show: scrolling down by one hides the lowest-numbered bar still shown. The strip never takes
// more than a share of the window (at most four bars), so that with many ports the alarm grid
// and the status panes stay in sight: of the bars the scroll position leaves, as many show as
// fit, the lowest-numbered first, and the rest are reached by scrolling on.

#include <QWidget>

#include <climits>
#include <functional>

class QHBoxLayout;
class QScrollBar;
class QVBoxLayout;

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
  // The scroll bar for portCount ports: range 0 to portCount - 1, page 1, at 0. onScroll gets
  // the new position and the range's end.
  void CreateScrollBar(int portCount, std::function<void(int position, int last)> onScroll);
  void DeleteScrollBar();
  QScrollBar* ScrollBar() const { return scrollBar_; }

  // Leaves the count highest-numbered bars to be shown (every bar: INT_MAX); of these, as many
  // as fit show.
  void ShowHighest(int count);
  // How many bars fit the parent's present height.
  int BarsThatFit() const { return barsThatFit_; }

 protected:
  // The parent's resizes decide how many bars fit.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitTo(int parentHeight);
  void ShowBars();

  QVBoxLayout* bars_;
  QHBoxLayout* row_;
  QScrollBar* scrollBar_ = nullptr;
  int highestCount_ = INT_MAX;
  int barsThatFit_ = kMostBarsShown;
};

}  // namespace korv
