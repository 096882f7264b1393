#pragma once
// A file held by another process, as a sibling program holds a shared file: the child opens it,
// takes a shared lock (a reader) or an exclusive one, and keeps it until Release or the end of
// the object. A writer may add bytes at the file's end under its hold (a sibling appending a
// record): they are there once the hold is taken. A rewriting holder writes the file anew under its
// exclusive hold (cut to nothing, then its bytes again), as an editor saving in place does, so that
// a reader that took no lock would meet a file cut short. HoldAgain has it take the file that the path
// names now (after the file was made anew), without a new process (a process forked from a
// test's costs the test more the longer it lives beside it, as the test's memory changes).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korv::test {

class HeldFile {
 public:
  enum class Hold { kShared, kExclusive, kRewriting };

  HeldFile(const std::string& path, Hold hold, const std::vector<std::uint8_t>& appended = {}) {
    if (::pipe(release_) != 0 || ::pipe(held_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // A sibling program shares none of the test's open files: an inherited descriptor would
      // keep the test's own locks (an instance's journal) alive after the test let them go.
      const int release = ::fcntl(release_[0], F_DUPFD, kKept);
      const int held = ::fcntl(held_[1], F_DUPFD, kKept + 1);
      ::close_range(3, kKept - 1, 0);
      ::close_range(kKept + 2, ~0U, 0);
      int fd = -1;
      bool first = true;
      for (char c = kHoldAgain; c == kHoldAgain; first = false) {
        if (fd >= 0) ::close(fd);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        c = fd >= 0 && ::flock(fd, hold == Hold::kShared ? LOCK_SH : LOCK_EX) == 0 ? 'y' : 'n';
        if (c == 'y' && hold == Hold::kRewriting && !Rewrite(fd)) c = 'n';
        if (c == 'y' && first && !appended.empty()) {
          const off_t end = ::lseek(fd, 0, SEEK_END);
          const ssize_t n = end < 0 ? -1 : ::pwrite(fd, appended.data(), appended.size(), end);
          if (n != static_cast<ssize_t>(appended.size())) c = 'n';
        }
        if (::write(held, &c, 1) != 1 || ::read(release, &c, 1) != 1) _exit(0);
      }
      _exit(0);
    }
    ok_ = pid_ > 0 && Held();
  }
  ~HeldFile() {
    Release();
    for (int fd : {release_[0], release_[1], held_[0], held_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool Ok() const { return ok_; }
  // The file the path names now is held instead (the one held before is let go).
  bool HoldAgain() {
    ok_ = pid_ > 0 && ::write(release_[1], &kHoldAgain, 1) == 1 && Held();
    return ok_;
  }
  void Release() {
    if (pid_ <= 0) return;
    if (::write(release_[1], "x", 1) != 1) ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  static constexpr int kKept = 1000;  // where the child keeps its two pipe ends
  static constexpr char kHoldAgain = 'r';

  bool Held() {
    char c = 0;
    return ::read(held_[0], &c, 1) == 1 && c == 'y';
  }
  // The file's bytes written again from nothing, in the child.
  static bool Rewrite(int fd) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (ssize_t n; (n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()))) > 0;) {
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (::ftruncate(fd, 0) != 0) return false;
    return bytes.empty() || ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  }
  int release_[2] = {-1, -1};
  int held_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool ok_ = false;
};

}  // namespace korv::test
