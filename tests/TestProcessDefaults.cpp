// What every test program starts with unless its environment says otherwise: the offscreen
// display, UTC and a UTF-8 C locale (tests that depend on a zone or a locale still pin their
// own), and the leak check without its tracking of the loader's thread-local blocks. That
// tracking read a bogus block of a library the print support loads and crashed the check at the
// exit of a test that had passed, whenever a build's layout happened to put it there; the check
// still scans each thread's own thread-local storage.
//
// Set here rather than as test properties: test discovery writes the properties out as name and
// value pairs, so an environment list would lose every variable after its first.
#include <cstdlib>

namespace {

constexpr const char* kSanitizerOptions = "detect_leaks=1:intercept_tls_get_addr=0";

}  // namespace

extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return kSanitizerOptions;
}

namespace {

// The programs a test starts (the receiver, the simulator, the world generator) inherit these.
const bool kDefaultsSet = [] {
  setenv("ASAN_OPTIONS", kSanitizerOptions, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TZ", "UTC", 0);
  setenv("LC_ALL", "C.UTF-8", 0);
  setenv("LANG", "C.UTF-8", 0);
  return true;
}();

}  // namespace
