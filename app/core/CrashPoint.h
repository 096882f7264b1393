#pragma once
// Named points on the road of an alarm (between the store and each step that follows it) where a
// test may end the process, to show that a crash there loses nothing and repeats nothing. The
// program itself never sets a hook, so each point costs one test of a null pointer.

#include <string_view>

namespace korv {

using CrashHook = void (*)(std::string_view point);

// The hook that every later point calls; null removes it.
void SetCrashHook(CrashHook hook);
void CrashPoint(std::string_view point);

}  // namespace korv
