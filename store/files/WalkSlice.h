#pragma once
// How long one go of a walk over a shared file may run on the GUI thread. A file that another
// program (or anybody who can write the shared folder) filled with millions of records must not
// hold the program up: the walk stops once its time is spent and goes on from its place in the
// next go. Each go still takes at least a few hundred records and a MiB of the file, whatever the
// time, so that a walk ends however slow the machine and a usual burst of records is taken in
// one go.

#include <chrono>
#include <cstdint>
#include <functional>

namespace korv {

class CWalkSlice {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr int kLeastRecords = 256;
  static constexpr std::int64_t kLeastBytes = 1024 * 1024;

  // A go that may run for length from now, from position on.
  void Start(const Clock& clock, std::chrono::milliseconds length, std::int64_t position);
  // No limit: the walk runs to its end in one go.
  void Stop() { running_ = false; }
  // A record was handed out: the caller's work on it counts against the slice too.
  void Handed() { ++handed_; }
  // True when the go at position has spent its time (and made its least progress).
  bool Over(std::int64_t position);

 private:
  static constexpr int kClockEvery = 64;  // scans between two looks at the clock

  Clock clock_;
  bool running_ = false;
  std::chrono::steady_clock::time_point end_;
  std::int64_t startPosition_ = 0;
  int handed_ = 0;
  int handedSeen_ = 0;
  int scans_ = 0;
};

}  // namespace korv
