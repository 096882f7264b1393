#include "app/gui/frame/ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

#include "app/gui/dialogs/HelpBarLook.h"

namespace korv {
namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64};
const QColor kAlarmRed(220, 0, 0);

// The drop fills the picture; a red disc with a white bar and dot (an exclamation mark) sits at
// its lower right, large enough to read at 16 pixels.
QPixmap IconAt(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPixmap drop = HelpBarLogo();
  painter.drawPixmap(QRectF(0, 0, size, size), drop, drop.rect());
  const qreal d = size * 0.55;
  const QRectF disc(size - d, size - d, d, d);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kAlarmRed);
  painter.drawEllipse(disc);
  painter.setBrush(Qt::white);
  const qreal w = d * 0.18;
  painter.drawRect(QRectF(disc.center().x() - w / 2, disc.top() + d * 0.18, w, d * 0.38));
  painter.drawEllipse(QRectF(disc.center().x() - w / 2, disc.top() + d * 0.64, w, w));
  return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : kSizes) icon.addPixmap(IconAt(size));
  return icon;
}

}  // namespace korv
