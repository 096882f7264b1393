#pragma once
// A pointer to a sink that may be a QObject as well (a widget of the window, say): such a sink
// counts as none once its object is destroyed, so a bar closed before its port's session is told
// never receives another call.

#include <QObject>
#include <QPointer>

namespace korv {

template <class Sink>
class GuardedSink {
 public:
  void Set(Sink* sink) {
    sink_ = sink;
    lifetime_ = dynamic_cast<const QObject*>(sink);
    guarded_ = !lifetime_.isNull();
  }
  Sink* Get() const { return guarded_ && lifetime_.isNull() ? nullptr : sink_; }

 private:
  Sink* sink_ = nullptr;
  QPointer<const QObject> lifetime_;
  bool guarded_ = false;
};

}  // namespace korv
