/*
 * Holds one process-wide hook; each crash point calls it only when set.
 */
#include "app/core/CrashPoint.h"

namespace korv {
namespace {
CrashHook g_hook = nullptr;
}  // namespace

void SetCrashHook(CrashHook hook) { g_hook = hook; }

void CrashPoint(std::string_view point) {
  if (g_hook) g_hook(point);
}

}  // namespace korv
