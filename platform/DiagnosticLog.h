#pragma once
// Diagnostic lines of the platform stand-ins and the comms engine (a device without modem
// lines, a capture file that could not be made). They go to standard error unless a sink is
// set; tests set one to see what was logged.

#include <functional>
#include <string>
#include <string_view>

namespace korv {

using DiagnosticSink = std::function<void(std::string_view line)>;

// Replaces the sink and returns the previous one; an empty sink restores standard error.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

void LogDiagnostic(std::string_view line);

}  // namespace korv
