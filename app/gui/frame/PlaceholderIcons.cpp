/*
 * Draws each port image index it knows as a 16 x 16 rounded square in that index's colour, and
 * adds a white cross for the failed-port index 27; any other index gives a null pixmap.
 */
#include "app/gui/frame/PlaceholderIcons.h"

#include <QPainter>

namespace korv {

QPixmap CPlaceholderIcons::PortIcon(int imageIndex) const {
  QColor colour;
  switch (imageIndex) {
    case 26: colour = QColor(40, 90, 200); break;   // a port
    case 27: colour = QColor(210, 30, 30); break;   // a failed port
    case 56: colour = QColor(30, 160, 60); break;   // waiting for calls
    case 57: colour = QColor(230, 180, 20); break;  // line initialised again
    case 73: colour = QColor(120, 120, 120); break; // stored messages
    default: return QPixmap();
  }
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(colour.darker(150));
  painter.setBrush(colour);
  // The half-pixel origin centres the one-pixel outline on whole pixels, so antialiasing keeps the
  // edge sharp.
  painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  if (imageIndex == 27) {
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(5, 5, 11, 11);
    painter.drawLine(11, 5, 5, 11);
  }
  return pixmap;
}

}  // namespace korv
