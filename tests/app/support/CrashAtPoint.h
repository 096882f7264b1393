#pragma once
// The crash points of the alarm road (app/core/CrashPoint.h) as a test's child process uses
// them: the environment variable KORV_CRASH_AT names a point and, after a colon, which of its
// passes ends the process with SIGKILL, as a crash ends it (the first when left out). KilledAt
// runs a part of the road in a child process killed so.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs road in a child process that the crash hook kills at the point (name:pass).
template <typename Road>
::testing::AssertionResult KilledAt(const std::string& point, Road road) {
  const pid_t child = fork();
  if (child == 0) {
    ::setenv(kCrashAtVariable, point.c_str(), 1);
    CrashAtPointFromEnvironment();
    road();
    _exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the child was not killed at " << point << " (status " << status << ")";
}

}  // namespace korv::test
