/*
 * Routes header clicks and right clicks to the view's handlers (an unset handler makes the click
 * do nothing) and paints the empty-grid text.
 */
#include "app/gui/grid/AlarmGridCtrl.h"

#include <QPainter>

namespace korv {

void CAlarmGridCtrl::ShowAlarmMenu() {
  if (menu_) menu_();
}

void CAlarmGridCtrl::SetEmptyText(const QString& text) {
  if (text == emptyText_) return;
  emptyText_ = text;
  viewport()->update();
}

void CAlarmGridCtrl::paintEvent(QPaintEvent* event) {
  CGridCtrl::paintEvent(event);
  // Drawn after the grid itself so the text lies on top; a grid with at most one row counts as
  // having no alarm row.
  if (emptyText_.isEmpty() || GetRowCount() > 1) return;
  QPainter painter(viewport());
  const QRect area = viewport()->rect().adjusted(20, 20, -20, -20);
  painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
}

void CAlarmGridCtrl::OnFixedColumnClick(CCellID) {}

void CAlarmGridCtrl::OnFixedRowClick(CCellID cell) {
  if (sort_) sort_(cell.col);
}

void CAlarmGridCell::OnRClick(CGridCtrl& grid, CCellID) {
  if (auto* alarms = qobject_cast<CAlarmGridCtrl*>(&grid)) alarms->ShowAlarmMenu();
}

}  // namespace korv
