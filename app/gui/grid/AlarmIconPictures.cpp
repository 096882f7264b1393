// The program's own icon pictures, drawn at 16 x 16 on a transparent background. Icons with a
// role of their own (alarm states, header images, port states) get a picture of that role; the
// logger-type icons are small logger cases told apart by colour and markings.

#include <QPainter>
#include <QPainterPath>

#include "app/gui/grid/AlarmIconList.h"

namespace korv {
namespace {

using PaintFn = void (*)(QPainter&);

void NewAlarm(QPainter& p) {  // a red bell
  QPainterPath bell;
  bell.moveTo(3, 12);
  bell.cubicTo(4, 10, 4, 3, 8, 2.5);
  bell.cubicTo(12, 3, 12, 10, 13, 12);
  bell.closeSubpath();
  p.setPen(QPen(QColor(120, 0, 0), 1));
  p.setBrush(QColor(230, 30, 30));
  p.drawPath(bell);
  p.drawEllipse(QRectF(6.5, 12, 3, 3));
}

void Acknowledged(QPainter& p) {  // a green disc with a tick
  p.setPen(QPen(QColor(0, 90, 0), 1));
  p.setBrush(QColor(40, 160, 60));
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5)}));
}

void Clock(QPainter& p) {
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  p.drawLine(QPointF(8, 8), QPointF(8, 4));
  p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
}

void Warning(QPainter& p) {  // alarm type: a warning triangle
  p.setPen(QPen(QColor(90, 70, 0), 1));
  p.setBrush(QColor(250, 200, 20));
  p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14.5), QPointF(1, 14.5)}));
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(QPointF(8, 6), QPointF(8, 10));
  p.drawPoint(QPointF(8, 12.5));
}

void Channel(QPainter& p) {  // a signal trace on a small screen
  p.setPen(QPen(QColor(30, 30, 80), 1));
  p.setBrush(QColor(220, 235, 255));
  p.drawRect(QRectF(1.5, 2.5, 13, 11));
  QPainterPath wave;
  wave.moveTo(2.5, 8);
  wave.cubicTo(5, 2, 6, 2, 8, 8);
  wave.cubicTo(10, 14, 11, 14, 13.5, 8);
  p.setPen(QPen(QColor(0, 80, 200), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(wave);
}

void NameTag(QPainter& p) {  // channel name: a label tag
  p.setPen(QPen(QColor(110, 60, 0), 1));
  p.setBrush(QColor(245, 170, 60));
  p.drawPolygon(QPolygonF({QPointF(1.5, 5), QPointF(10, 5), QPointF(14.5, 8), QPointF(10, 11), QPointF(1.5, 11)}));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(10, 7, 2, 2));
}

void Unknown(QPainter& p) {  // a site not in the database: a grey case with a question mark
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(QColor(210, 210, 210));
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
  p.setPen(QPen(QColor(40, 40, 40), 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath q;
  q.moveTo(5.5, 6);
  q.cubicTo(5.5, 2.5, 10.5, 2.5, 10.5, 6);
  q.cubicTo(10.5, 8, 8, 8, 8, 10);
  p.drawPath(q);
  p.drawPoint(QPointF(8, 12.5));
}

void Connector(QPainter& p) {  // a serial port
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(QColor(150, 160, 175));
  p.drawPolygon(QPolygonF({QPointF(1.5, 4.5), QPointF(14.5, 4.5), QPointF(12.5, 11.5), QPointF(3.5, 11.5)}));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 220, 80));
  for (int i = 0; i < 5; ++i) p.drawRect(QRectF(3.5 + 2 * i, 6.5, 1, 1));
  for (int i = 0; i < 4; ++i) p.drawRect(QRectF(4.5 + 2 * i, 9, 1, 1));
}

void PortFailed(QPainter& p) {
  Connector(p);
  p.setPen(QPen(QColor(220, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3, 2), QPointF(13, 14));
  p.drawLine(QPointF(13, 2), QPointF(3, 14));
}

void Ready(QPainter& p) {  // a green lamp
  p.setPen(QPen(QColor(0, 80, 0), 1));
  p.setBrush(QColor(60, 210, 60));
  p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 255, 200));
  p.drawEllipse(QRectF(5.5, 5, 3, 3));
}

void Data(QPainter& p) {  // data on the line: two arrows
  p.setPen(QPen(QColor(0, 90, 200), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(2, 5), QPointF(13, 5));
  p.drawPolyline(QPolygonF({QPointF(10, 2.5), QPointF(13, 5), QPointF(10, 7.5)}));
  p.setPen(QPen(QColor(0, 150, 60), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(3, 11), QPointF(14, 11));
  p.drawPolyline(QPolygonF({QPointF(6, 8.5), QPointF(3, 11), QPointF(6, 13.5)}));
}

void Finished(QPainter& p) {  // the end of the port list: a chequered flag
  p.setPen(QPen(QColor(60, 40, 20), 1.5));
  p.drawLine(QPointF(3, 1.5), QPointF(3, 15));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) p.fillRect(QRectF(4 + 2.5 * c, 2 + 2.5 * r, 2.5, 2.5), (r + c) % 2 ? Qt::white : Qt::black);
  }
  p.setPen(QPen(Qt::black, 0.5));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(4, 2, 10, 7.5));
}

void Blank(QPainter& p) {  // every index without an icon of its own
  p.setPen(QPen(QColor(170, 170, 170), 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(3.5, 3.5, 9, 9));
}

// A logger case: the colour, the display and the markings come from the icon number, so
// every logger type keeps a picture of its own.
void Logger(QPainter& p, int iconId) {
  const QColor body = QColor::fromHsv((iconId * 47) % 360, 150, 200);
  p.setPen(QPen(body.darker(180), 1));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(2.5, 3.5, 11, 11), 2, 2);
  p.setBrush(QColor(235, 245, 235));
  p.drawRect(QRectF(4.5, 5.5, 7, 3));
  p.setPen(Qt::NoPen);
  p.setBrush(body.darker(220));
  const int dots = 1 + iconId % 3;
  for (int i = 0; i < dots; ++i) p.drawEllipse(QRectF(4.5 + 2.5 * i, 10.5, 2, 2));
  if (iconId % 2 == 0) {  // a radio logger carries an aerial
    p.setPen(QPen(QColor(50, 50, 50), 1));
    p.drawLine(QPointF(12, 3.5), QPointF(12, 0.5));
  }
}

PaintFn RolePicture(int iconId) {
  switch (iconId) {
    case 191: return NewAlarm;
    case 192: return Acknowledged;
    case 195: return Clock;
    case 189: return Warning;
    case 163: return Channel;
    case 205: return NameTag;
    case 204: return Unknown;
    case 165: return Connector;
    case 166: return PortFailed;
    case 132: return Ready;
    case 133: return Data;
    case 226: return Finished;
    case 139: return Blank;
    default: return nullptr;
  }
}

}  // namespace

QImage DrawAlarmIcon(int iconId) {
  QImage image(kAlarmIconSize, kAlarmIconSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (PaintFn paint = RolePicture(iconId)) {
    paint(p);
  } else {
    Logger(p, iconId);
  }
  p.end();
  return image;
}

}  // namespace korv
