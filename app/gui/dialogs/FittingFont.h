#pragma once
// A line drawn in a given room: its font shrinks, one pixel at a time, until the whole text fits,
// so that a long translation or a mode's longer name still reads whole.

#include <QFont>
#include <QString>

namespace korv {

// The font at the largest pixel size, from its own down to smallestPixelSize, at which text is
// no wider than room; at smallestPixelSize when none is.
QFont LargestFittingFont(QFont font, const QString& text, int room, int smallestPixelSize);

}  // namespace korv
