#include "app/gui/grid/AlarmGridCtrl.h"

namespace korv {

void CAlarmGridCtrl::ShowAlarmMenu() {
  if (menu_) menu_();
}

void CAlarmGridCtrl::OnFixedColumnClick(CCellID) {}

void CAlarmGridCtrl::OnFixedRowClick(CCellID cell) {
  if (sort_) sort_(cell.col);
}

void CAlarmGridCell::OnRClick(CGridCtrl& grid, CCellID) {
  if (auto* alarms = qobject_cast<CAlarmGridCtrl*>(&grid)) alarms->ShowAlarmMenu();
}

}  // namespace korv
