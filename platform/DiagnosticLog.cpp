#include "platform/DiagnosticLog.h"

#include <cstdio>
#include <utility>

#include "store/text/LogText.h"

namespace korv {

namespace {
DiagnosticSink& Sink() {
  static DiagnosticSink sink;
  return sink;
}
}  // namespace

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) { return std::exchange(Sink(), std::move(sink)); }

// One line an event: a port's or a device's text in it (a modem's reply) has its control bytes
// escaped, so that it neither ends the line nor talks to the terminal.
void LogDiagnostic(std::string_view line) {
  const std::string safe = LogText(line);
  if (Sink()) {
    Sink()(safe);
    return;
  }
  std::fprintf(stderr, "korvane: %s\n", safe.c_str());
}

}  // namespace korv
