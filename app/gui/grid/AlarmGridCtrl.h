#pragma once
// The alarm grid: the grid control as the view sets it up. A click on a header cell sorts by
// that column (the view's sort); a click on a fixed column does nothing; a right click on a
// cell opens the alarm menu of the focus row. A grid without alarm rows may say why (the store
// has not been read yet), so that it never passes for a store without alarms.

#include <functional>

#include "app/gui/grid/GridCtrl.h"

namespace korv {

class CAlarmGridCtrl : public CGridCtrl {
  Q_OBJECT
 public:
  explicit CAlarmGridCtrl(QWidget* parent = nullptr) : CGridCtrl(parent) {}

  // The view's handlers: the sort of a header click and the alarm menu.
  void SetSortHandler(std::function<void(int column)> sort) { sort_ = std::move(sort); }
  void SetMenuHandler(std::function<void()> menu) { menu_ = std::move(menu); }

  void ShowAlarmMenu();
  // Shown in the middle of the grid while it has no alarm row; empty: nothing.
  void SetEmptyText(const QString& text);
  const QString& EmptyText() const { return emptyText_; }

 protected:
  void OnFixedColumnClick(CCellID cell) override;
  void OnFixedRowClick(CCellID cell) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString emptyText_;
  std::function<void(int)> sort_;
  std::function<void()> menu_;
};

// Every cell of the alarm grid: a right click opens the alarm menu.
class CAlarmGridCell : public CGridCellBase {
 public:
  void OnRClick(CGridCtrl& grid, CCellID cell) override;
};

}  // namespace korv
