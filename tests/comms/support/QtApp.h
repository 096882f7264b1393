#pragma once
// The one QApplication of a test program, made on first use (timers need an event loop, the
// progress strip a widget platform: the tests run on the offscreen one).

#include <QApplication>

namespace korv::test {

inline QCoreApplication& QtApp() {
  static int argc = 1;
  static char name[] = "comms-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

}  // namespace korv::test
