#pragma once
// A disk that fills up, for the file layer's write hook: every write may grow the files by a
// given number of bytes in all, and a write that would grow them further writes only what fits
// (a record cut short, as a full disk leaves it) or fails with ENOSPC. Writes inside a file's
// present length need no room and always go through.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "store/files/SafeStdioFile.h"

namespace korv::test {

class FillingDisk {
 public:
  // Installs itself in the process's default file environment until destroyed.
  explicit FillingDisk(std::int64_t room) : room_(room), saved_(FileCalls().write) {
    FileCalls().write = [this](int fd, const void* data, std::size_t count) {
      return Write(fd, data, count);
    };
  }
  ~FillingDisk() { FileCalls().write = saved_; }
  FillingDisk(const FillingDisk&) = delete;
  FillingDisk& operator=(const FillingDisk&) = delete;

  void SetRoom(std::int64_t room) { room_ = room; }
  void Unlimited() { room_ = std::numeric_limits<std::int64_t>::max() / 2; }

 private:
  ssize_t Write(int fd, const void* data, std::size_t count) {
    struct stat st{};
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || fstat(fd, &st) != 0) return saved_(fd, data, count);
    const std::int64_t inside = std::max<std::int64_t>(0, st.st_size - at);
    const std::int64_t fits = inside + room_;
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), fits));
    if (n == 0) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t written = saved_(fd, data, n);
    if (written > 0) room_ -= std::max<std::int64_t>(0, written - inside);
    return written;
  }

  std::int64_t room_;
  std::function<ssize_t(int, const void*, std::size_t)> saved_;
};

}  // namespace korv::test
