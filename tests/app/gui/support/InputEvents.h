#pragma once
// Mouse and key input sent straight to a widget, as a user's would arrive (the tests run on the
// offscreen platform without a window manager).

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace korv::test {

inline void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint pos) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

inline void MouseClick(QWidget* w, Qt::MouseButton button, QPoint pos) {
  SendMouse(w, QEvent::MouseButtonPress, button, pos);
  SendMouse(w, QEvent::MouseButtonRelease, button, pos);
}

inline void KeyClick(QWidget* w, int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(w, &release);
}

inline void KeyClicks(QWidget* w, const QString& text) {
  for (QChar c : text) KeyClick(w, c.toUpper().unicode(), {}, QString(c));
}

}  // namespace korv::test
