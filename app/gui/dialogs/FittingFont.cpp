/*
 * Steps a pixel-sized font down one pixel at a time from its own size, measuring the text at each
 * size; a font sized in points comes back unchanged.
 */
#include "app/gui/dialogs/FittingFont.h"

#include <QFontMetrics>

namespace korv {

QFont LargestFittingFont(QFont font, const QString& text, int room, int smallestPixelSize) {
  if (font.pixelSize() <= 0) return font;  // sized in points: not this helper's
  for (int size = font.pixelSize(); size > smallestPixelSize; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).horizontalAdvance(text) <= room) return font;
  }
  font.setPixelSize(smallestPixelSize);
  return font;
}

}  // namespace korv
