#include "platform/DiagnosticLog.h"

#include <cstdio>
#include <utility>

namespace korv {

namespace {
DiagnosticSink& Sink() {
  static DiagnosticSink sink;
  return sink;
}
}  // namespace

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) { return std::exchange(Sink(), std::move(sink)); }

void LogDiagnostic(std::string_view line) {
  if (Sink()) {
    Sink()(line);
    return;
  }
  std::fprintf(stderr, "korvane: %.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace korv
