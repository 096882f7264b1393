/*
 * Reads a call program's status file without a lock and turns it into a state. Between reads it
 * keeps the counter's last change and the time of that change, so that running can be told from
 * stalled. ReadFile fills the counter, the state byte and the block. Read chooses between the
 * file's own state and the counter's judgement, and ReadWithRepeats retries a result of 0.
 * PreferSecondFolder compares the results of the two folders.
 */
#include "app/core/CallProgramStatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "store/files/ByteIO.h"
#include "store/files/FolderJoin.h"
#include "store/files/PathLookup.h"
#include "store/files/RegularFile.h"

namespace korv {
namespace {

constexpr auto kStallTime = std::chrono::seconds(90);
constexpr int kRepeats = 3;
constexpr int kRepeatPauseMs = 50;

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Loops over short reads and retries on EINTR. Reaching end of file before count bytes counts as
// failure, so a file shorter than asked gives false.
bool ReadAt(int fd, std::uint8_t* buffer, std::size_t count, off_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, buffer + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

CCallProgramStatus::CCallProgramStatus(std::string_view siteGroup, std::string folder)
    : path_(JoinFolder(folder, FileName(siteGroup))) {}

std::string CCallProgramStatus::FileName(std::string_view siteGroup) {
  std::string name = kCallStatusPrefix;
  // Example: group "North-1" gives "DIALNorth_1.PLS".
  for (char c : siteGroup) name += IsAsciiAlnum(c) ? c : '_';
  return name + kCallStatusExtension;
}

// The header, and the block behind it when the file holds it whole. No lock is taken.
bool CCallProgramStatus::ReadFile() {
  const std::string real = ResolvePathCase(path_);
  const RegularOpen opened = OpenRegularFile(real, O_RDONLY);
  if (opened.refused != 0) LogNotARegularFile(real, opened.refused);
  if (!opened.Opened()) return false;
  const int fd = opened.fd;
  std::uint8_t header[kCallStatusHeaderSize];
  bool read = ReadAt(fd, header, sizeof header, 0);
  if (read) {
    counter_ = ReadI32(ConstBytes(header), kCallStatusCounter);
    stateByte_ = header[kCallStatusState];
    block_.resize(kCallStatusBlockSize);
    // A block that cannot be read whole is cleared, but the header still counts as read.
    if (!ReadAt(fd, block_.data(), block_.size(), static_cast<off_t>(kCallStatusHeaderSize))) block_.clear();
  }
  ::close(fd);
  return read;
}

int CCallProgramStatus::JudgeCounter(std::chrono::steady_clock::time_point now) {
  // The first reading only notes the counter, since a single value cannot show movement.
  if (!observed_) {
    observed_ = true;
    notedCounter_ = counter_;
    notedAt_ = now;
    return kCallStateNotKnown;
  }
  // The counter is noted again with its time, so a program that stops after moving is seen
  // stalled 90 seconds later instead of running for ever.
  if (counter_ != notedCounter_) {
    notedCounter_ = counter_;
    notedAt_ = now;
    return kCallStateRunning;
  }
  // Example: the counter was noted unchanged at t = 0. At 89 s the state is -1, and at 90 s it is
  // 4.
  return now - notedAt_ >= kStallTime ? kCallStateStalled : kCallStateNotKnown;
}

int CCallProgramStatus::JudgeUnreadable(std::chrono::steady_clock::time_point now) const {
  // A file never read gives 0, the value that makes ReadWithRepeats try again and makes
  // PreferSecondFolder choose the second folder.
  if (!observed_) return 0;
  return now - notedAt_ >= kStallTime ? kCallStateStalled : kCallStateNotKnown;
}

int CCallProgramStatus::Read(const WaitEnvironment& env) {
  const auto now = env.now();
  busy_ = !ReadFile();
  if (busy_) {
    state_ = JudgeUnreadable(now);
  } else if (stateByte_ <= 2) {
    state_ = stateByte_;
  } else {
    state_ = JudgeCounter(now);
  }
  return state_;
}

int CCallProgramStatus::ReadWithRepeats(const WaitEnvironment& env) {
  Read(env);
  // At most four reads and three 50 ms waits; any state other than 0 ends the loop early.
  for (int i = 0; i < kRepeats && state_ == 0; ++i) {
    BusyWait(0, kRepeatPauseMs, env);
    Read(env);
  }
  return state_;
}

bool PreferSecondFolder(int firstState, std::int32_t firstCounter, int secondState, std::int32_t secondCounter) {
  // The order of the tests matters. Equal states with a larger second counter win first, even when
  // both are stalled. Example: first state 2 with second state 4 gives false.
  if (firstState == secondState && secondCounter > firstCounter) return true;
  if (firstState == 0) return true;
  return (firstState == 2 || firstState == kCallStateStalled) &&
         (secondState == kCallStateNotKnown || secondState == kCallStateRunning);
}

}  // namespace korv
