#pragma once
// The strip above the alarm view that holds the ports' status bars, one under the other in port
// order, and, with more than one port, the scroll bar at its right that chooses how many of
// them show: scrolling down by one hides the lowest-numbered bar still shown.

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollBar;
class QVBoxLayout;

namespace korv {

class CPortBarArea : public QWidget {
  Q_OBJECT

 public:
  explicit CPortBarArea(QWidget* parent = nullptr);

  // Puts a bar in its place among the others (bars are ordered by their port index).
  void AddBar(QWidget* bar, int port);
  // The scroll bar for portCount ports: range 0 to portCount - 1, page 1, at 0. onScroll gets
  // the new position and the range's end.
  void CreateScrollBar(int portCount, std::function<void(int position, int last)> onScroll);
  void DeleteScrollBar();
  QScrollBar* ScrollBar() const { return scrollBar_; }

 private:
  QVBoxLayout* bars_;
  QHBoxLayout* row_;
  QScrollBar* scrollBar_ = nullptr;
};

}  // namespace korv
