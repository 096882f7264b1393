/*
 * Lays out exactly two fixed items, the rest and the help bar, held in items_. addItem discards
 * anything else, and Place maps Qt's item index onto the slots still filled, so itemAt, takeAt and
 * count agree after a widget is taken out. Size hints report the shown widgets side by side, and
 * setGeometry gives the bar its hinted width at the right edge, clipped to the area, and the
 * remainder to the rest.
 */
#include "app/gui/dialogs/HelpBarLayout.h"

#include <QWidget>
#include <algorithm>
#include <utility>

namespace korv {

CHelpBarLayout::CHelpBarLayout(QWidget& parent, QWidget& rest, QWidget& helpBar) : QLayout(&parent) {
  setContentsMargins(0, 0, 0, 0);
  addChildWidget(&rest);
  addChildWidget(&helpBar);
  items_[kRest] = new QWidgetItem(&rest);
  items_[kBar] = new QWidgetItem(&helpBar);
}

CHelpBarLayout::~CHelpBarLayout() {
  // Only the QWidgetItems still held are deleted; the widgets were made children of the parent
  // widget.
  for (QLayoutItem* item : items_) delete item;
}

// The two places are fixed at construction; nothing else is laid out here.
void CHelpBarLayout::addItem(QLayoutItem* item) { delete item; }

// Items are numbered over the places still held: a widget deleted before the layout gives its
// place up through takeAt.
QLayoutItem** CHelpBarLayout::Place(int index) {
  for (QLayoutItem*& item : items_) {
    // index-- counts down only over filled slots: once the rest is taken, index 0 is the bar.
    if (item != nullptr && index-- == 0) return &item;
  }
  return nullptr;
}

QLayoutItem* CHelpBarLayout::itemAt(int index) const {
  QLayoutItem** place = const_cast<CHelpBarLayout*>(this)->Place(index);
  return place != nullptr ? *place : nullptr;
}

QLayoutItem* CHelpBarLayout::takeAt(int index) {
  QLayoutItem** place = Place(index);
  // The slot is emptied and the item handed to the caller, who then owns it.
  return place != nullptr ? std::exchange(*place, nullptr) : nullptr;
}

int CHelpBarLayout::count() const {
  return static_cast<int>(std::ranges::count_if(items_, [](const QLayoutItem* item) { return item != nullptr; }));
}

// The shown widgets side by side.
QSize CHelpBarLayout::Beside(QSize (QLayoutItem::*size)() const) const {
  QSize total(0, 0);
  for (const QLayoutItem* item : items_) {
    if (item == nullptr || item->isEmpty()) continue;
    const QSize one = (item->*size)();
    total = QSize(total.width() + one.width(), std::max(total.height(), one.height()));
  }
  return total;
}

QSize CHelpBarLayout::sizeHint() const { return Beside(&QLayoutItem::sizeHint); }

QSize CHelpBarLayout::minimumSize() const { return Beside(&QLayoutItem::minimumSize); }

Qt::Orientations CHelpBarLayout::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }

void CHelpBarLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect area = contentsRect();
  int barWidth = 0;
  if (QLayoutItem* bar = items_[kBar]; bar != nullptr && !bar->isEmpty()) {
    // A bar asking for 900 pixels in an 800-pixel area gets 800, leaving the rest a width of 0.
    barWidth = std::min(bar->sizeHint().width(), area.width());
    bar->setGeometry(QRect(area.right() + 1 - barWidth, area.top(), barWidth, area.height()));
  }
  // With a hidden or taken bar, barWidth stays 0 and the rest gets the whole area.
  if (QLayoutItem* rest = items_[kRest]) {
    rest->setGeometry(QRect(area.left(), area.top(), area.width() - barWidth, area.height()));
  }
}

}  // namespace korv
