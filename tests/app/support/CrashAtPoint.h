#pragma once
// The crash points of the alarm road (app/core/CrashPoint.h) as a test's child process uses
// them: the environment variable KORV_CRASH_AT names a point and, after a colon, which of its
// passes ends the process with SIGKILL, as a crash ends it (the first when left out).

#include <signal.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "app/core/CrashPoint.h"

namespace korv::test {

constexpr const char* kCrashAtVariable = "KORV_CRASH_AT";

inline void CrashAtPointFromEnvironment() {
  SetCrashHook([](std::string_view point) {
    static int passes = 0;
    const char* wanted = std::getenv(kCrashAtVariable);
    if (!wanted) return;
    const std::string text(wanted);
    const std::size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const int pass = colon == std::string::npos ? 1 : std::atoi(text.c_str() + colon + 1);
    if (point == name && ++passes == pass) ::raise(SIGKILL);
  });
}

}  // namespace korv::test
