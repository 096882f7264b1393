#include "store/files/WalkSlice.h"

namespace korv {

void CWalkSlice::Start(const Clock& clock, std::chrono::milliseconds length, std::int64_t position) {
  clock_ = clock ? clock : Clock([] { return std::chrono::steady_clock::now(); });
  end_ = clock_() + length;
  running_ = true;
  startPosition_ = position;
  handed_ = 0;
  handedSeen_ = 0;
  scans_ = 0;
}

bool CWalkSlice::Over(std::int64_t position) {
  if (!running_) return false;
  if (handed_ < kLeastRecords && position - startPosition_ < kLeastBytes) return false;
  // Skipping a header costs nanoseconds and a look at the clock more: the clock is read after
  // every record handed out (the caller's work on it may have been long) and every few scans.
  const bool handedSince = handed_ != handedSeen_;
  handedSeen_ = handed_;
  if (!handedSince && ++scans_ % kClockEvery != 0) return false;
  return clock_() >= end_;
}

}  // namespace korv
