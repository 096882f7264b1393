/*
 * Draws the help bar's built-in logo and magnifier into transparent pixmaps, maps help line kinds
 * to character formats, and turns a bitmap read through CDibBitmap into a pixmap.
 */
#include "app/gui/dialogs/HelpBarLook.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "store/files/PathLookup.h"
#include "store/images/DibBitmap.h"

namespace korv {

QPixmap HelpBarLogo() {
  QPixmap logo(40, 40);
  logo.fill(Qt::transparent);
  QPainter painter(&logo);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath drop;  // a water drop: the suite watches water networks
  drop.moveTo(20, 3);
  drop.cubicTo(28, 15, 34, 21, 34, 27);
  // The lower half of a 28 by 26 ellipse closes the drop, sweeping clockwise from its right side
  // through the bottom at (20, 39).
  drop.arcTo(6, 13, 28, 26, 0, -180);
  drop.cubicTo(6, 21, 12, 15, 20, 3);
  painter.fillPath(drop, QColor(0, 96, 192));
  painter.setPen(QPen(Qt::white, 2.5));
  // Angles are in sixteenths of a degree: a quarter arc from the left point down to the bottom, a
  // gleam on the drop's lower left.
  painter.drawArc(12, 22, 12, 12, 180 * 16, 90 * 16);
  return logo;
}

QPixmap MagnifierIcon() {
  QPixmap icon(16, 16);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 40, 40), 2));
  painter.drawEllipse(QRectF(2, 2, 8, 8));
  painter.setPen(QPen(QColor(40, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(10, 10), QPointF(14, 14));
  return icon;
}

QTextCharFormat HelpLineFormat(HelpFormat format, qreal baseHeight) {
  QTextCharFormat chars;
  chars.setFontFamilies({QStringLiteral("Arial")});
  // Plain lines are blue and every other kind black; titles are 3/2 of the base size and the rest
  // 10/9, so a 9-point base gives 13.5 and 10.
  chars.setForeground(format == HelpFormat::kPlain ? kHelpPlainText : QColor(Qt::black));
  chars.setFontPointSize(format == HelpFormat::kTitle ? baseHeight * 3 / 2 : baseHeight * 10 / 9);
  const bool bold = format == HelpFormat::kTitle || format == HelpFormat::kBold || format == HelpFormat::kBoldItalic;
  chars.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  chars.setFontItalic(format == HelpFormat::kItalic || format == HelpFormat::kBoldItalic);
  return chars;
}

QPixmap LoadBitmapFile(const std::string& path) {
  CDibBitmap bitmap;
  if (!bitmap.LoadFile(ResolvePathCase(path))) return {};
  const DibImage& image = bitmap.Image();
  const std::vector<std::uint32_t> argb = image.ToArgb();
  // The image only borrows argb's memory, which is freed when the function returns.
  QImage picture(reinterpret_cast<const uchar*>(argb.data()), image.width, image.height, QImage::Format_ARGB32);
  return QPixmap::fromImage(picture.copy());  // the copy owns its pixels
}

}  // namespace korv
