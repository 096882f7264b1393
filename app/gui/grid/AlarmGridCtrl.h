#pragma once
// The alarm grid: the grid control as the view sets it up. A click on a header cell sorts by
// that column (the view's sort); a click on a fixed column does nothing; a right click on a
// cell opens the alarm menu of the focus row.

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

 protected:
  void OnFixedColumnClick(CCellID cell) override;
  void OnFixedRowClick(CCellID cell) override;

 private:
  std::function<void(int)> sort_;
  std::function<void()> menu_;
};

// Every cell of the alarm grid: a right click opens the alarm menu.
class CAlarmGridCell : public CGridCellBase {
 public:
  void OnRClick(CGridCtrl& grid, CCellID cell) override;
};

}  // namespace korv
