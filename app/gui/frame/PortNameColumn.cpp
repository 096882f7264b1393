#include "app/gui/frame/PortNameColumn.h"

#include <QAbstractItemView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <algorithm>

#include "store/settings/SettingsRecord.h"

namespace korv {

QString PortName(int port) { return QStringLiteral("Comm%1").arg(port + 1); }

// Measured as the list's own item delegate measures a cell: the style's size of an item with
// an image and a text. Digits may differ in width, so every name is measured.
int PortNameColumnWidth(const QAbstractItemView& list) {
  QStyleOptionViewItem option;
  option.initFrom(&list);
  option.font = list.font();
  option.fontMetrics = QFontMetrics(list.font());
  option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  option.decorationSize = list.iconSize();
  option.decorationPosition = QStyleOptionViewItem::Left;
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  int width = 0;
  for (int port = 0; port < kSettingsPortCount; ++port) {
    option.text = PortName(port);
    width = std::max(width, list.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &list).width());
  }
  return width;
}

void SetPortColumnWidths(QTreeView& list, int unit) {
  const int name = std::max(2 * unit, PortNameColumnWidth(list));
  const int baud = 3 * unit;
  list.setColumnWidth(0, name);
  list.setColumnWidth(1, baud);
  list.setColumnWidth(2, std::min(static_cast<int>(6.8 * unit), static_cast<int>(11.8 * unit) - name - baud));
}

}  // namespace korv
