#pragma once
// What the suite's call program shows of itself in one data folder: a status file per site group
// that it keeps rewriting while it works. The request sender reads it in both data folders to
// leave a job where a call program is alive. The file is read without any lock, so a call
// program holding it is never held up and a locked file never holds up the sender.
//
// Header byte 28 of 0, 1 or 2 is the program's own state. Any other value leaves the judgement to
// the 32-bit counter at offset 24 as it is seen over time: moving means running (3), unchanged
// for 90 seconds means stalled (4), and until then the state is not yet known (-1).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/time/BusyWait.h"

namespace korv {

constexpr const char* kCallStatusPrefix = "DIAL";
constexpr const char* kCallStatusExtension = ".PLS";
constexpr std::size_t kCallStatusHeaderSize = 80;
constexpr std::size_t kCallStatusBlockSize = 0x4C00;
constexpr std::size_t kCallStatusCounter = 24;  // int32
constexpr std::size_t kCallStatusState = 28;    // uint8

enum CallProgramState : int {
  kCallStateNotKnown = -1,
  kCallStateRunning = 3,
  kCallStateStalled = 4,
};

class CCallProgramStatus {
 public:
  // siteGroup: the group text of a site record; the file lies directly in folder.
  CCallProgramStatus(std::string_view siteGroup, std::string folder);

  // The prefix, the group with every character but ASCII letters and digits as '_', ".PLS".
  static std::string FileName(std::string_view siteGroup);
  const std::string& Path() const { return path_; }

  // One read of the file; the state as above. A file that cannot be read gives 0 when the
  // counter was never seen, else 4 once 90 seconds have passed since it last moved, else -1.
  int Read(const WaitEnvironment& env);
  // Read, then up to three more reads 50 ms apart while the state reads 0.
  int ReadWithRepeats(const WaitEnvironment& env);

  int State() const { return state_; }
  std::int32_t Counter() const { return counter_; }  // as last read; 0 before
  bool Busy() const { return busy_; }                // the last read found no readable file
  const std::vector<std::uint8_t>& Block() const { return block_; }  // the optional block after the header

 private:
  bool ReadFile();
  int JudgeCounter(std::chrono::steady_clock::time_point now);
  int JudgeUnreadable(std::chrono::steady_clock::time_point now) const;

  std::string path_;
  int state_ = 0;
  std::int32_t counter_ = 0;
  std::uint8_t stateByte_ = 0;
  bool busy_ = false;
  std::vector<std::uint8_t> block_;

  // The counter's observation across reads.
  bool observed_ = false;
  std::int32_t notedCounter_ = 0;
  std::chrono::steady_clock::time_point notedAt_{};
};

// Whether a request goes to the second data folder, by the two statuses: the same state with
// a larger counter in the second folder, no call program at work in the first (state 0), or the
// first stopped or stalled (2 or 4) while the second runs or is not yet known (3 or -1).
bool PreferSecondFolder(int firstState, std::int32_t firstCounter, int secondState, std::int32_t secondCounter);

}  // namespace korv
