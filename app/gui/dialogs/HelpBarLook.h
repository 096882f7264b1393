#pragma once
// The help bar's own pictures and colours: the logo shown when no helpbarlogo.bmp is supplied,
// the search button's magnifier, and the text formats of the help file's line kinds.

#include <QColor>
#include <QPixmap>
#include <QTextCharFormat>

#include "app/gui/dialogs/HelpText.h"

namespace korv {

inline const QColor kHelpBackground{222, 239, 255};
inline const QColor kHelpPlainText{0, 60, 181};
inline const QColor kHelpPlaceholderText{128, 128, 128};

QPixmap HelpBarLogo();
QPixmap MagnifierIcon();

// The character format of a line kind; baseHeight is the text control's default point size.
QTextCharFormat HelpLineFormat(HelpFormat format, qreal baseHeight);

// A picture file of the suite (a Windows bitmap) as a pixmap; null when it does not load.
QPixmap LoadBitmapFile(const std::string& path);

}  // namespace korv
