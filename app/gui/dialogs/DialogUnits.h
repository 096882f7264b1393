#pragma once
// Dialog layouts are given in dialog units: a quarter of the average character width across and
// an eighth of the character height down, in the dialog's own font.

#include <QFontMetrics>
#include <QRect>
#include <QWidget>

namespace korv {

inline QRect DialogUnits(const QWidget& dialog, int x, int y, int width, int height) {
  const QFontMetrics metrics = dialog.fontMetrics();
  const int unitX = metrics.averageCharWidth();
  const int unitY = metrics.height();
  return {x * unitX / 4, y * unitY / 8, width * unitX / 4, height * unitY / 8};
}

}  // namespace korv
