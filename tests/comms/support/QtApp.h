#pragma once
// The one Qt application of a test program, made on first use (timers need an event loop). The
// engine and the sessions need no widgets, so it is a core application.

#include <QCoreApplication>

namespace korv::test {

inline QCoreApplication& QtApp() {
  static int argc = 1;
  static char name[] = "comms-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

}  // namespace korv::test
