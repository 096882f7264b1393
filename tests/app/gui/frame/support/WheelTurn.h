#pragma once
// The mouse wheel turned over a widget, as the operator turns it.

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

// A wheel turned by the operator reaches the widget under the mouse as a spontaneous event, which
// Qt hands on to that widget's parents when the widget does not take it; an event a test sends is
// handed on only when it is marked spontaneous, which QEvent lets a class of this name do, and
// given to the application's notify, which keeps the mark (Qt's own test library does both).
class QSpontaneKeyEvent {
 public:
  static void setSpontaneous(QEvent* event) { event->setSpontaneous(); }
};

namespace korv::test {

// notches > 0 turn the wheel towards the operator (down a list), < 0 away; over the middle of
// the widget.
inline void TurnWheel(QWidget& over, int notches) {
  const QPointF at(over.width() / 2.0, over.height() / 2.0);
  QWheelEvent event(at, over.mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&event);
  QApplication::instance()->notify(&over, &event);
}

}  // namespace korv::test
