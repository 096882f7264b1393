#pragma once
// The event loop runs until a state is reached, at most a minute: what a window or dialog tries
// again every second on its own timers. The answer is the condition's last look.

#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace korv::test {

template <typename Done>
bool EventsUntil(Done done) {
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  look.start(20);
  QTimer::singleShot(std::chrono::minutes(1), &loop, &QEventLoop::quit);
  if (!done()) loop.exec();
  return done();
}

}  // namespace korv::test
