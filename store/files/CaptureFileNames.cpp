/*
 * Builds the capture file names: kind "a" with port 3 gives "coma0300.tmp", and ports from 100 up
 * take three digits.
 */
#include "store/files/CaptureFileNames.h"

#include <cstdio>

namespace korv {
namespace {

std::string CaptureFileName(const char* kind, int port) {
  char name[32];
  std::snprintf(name, sizeof name, "com%s%02d%02d.tmp", kind, port, 0);
  return name;
}

}  // namespace

std::string RecordsCaptureFileName(int port) { return CaptureFileName("a", port); }
std::string RawCaptureFileName(int port) { return CaptureFileName("n", port); }

}  // namespace korv
