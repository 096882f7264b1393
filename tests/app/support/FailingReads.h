#pragma once
// Positioned reads that misbehave, for the file layer's read hook: from a given offset on (or in
// one file only) they fail with an I/O error or end as if the file had been cut there (the part of
// a read before that offset goes through), or they come in small bits broken by interruptions, as
// a slow share delivers them.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "store/files/SafeStdioFile.h"

namespace korv::test {

using PreadHook = std::function<ssize_t(int fd, void* data, std::size_t count, off_t offset)>;

// Puts hook in the process's default file environment until destroyed.
class ScopedReadHook {
 public:
  explicit ScopedReadHook(PreadHook hook) : saved_(DefaultFileEnvironment().pread) {
    DefaultFileEnvironment().pread = std::move(hook);
  }
  ~ScopedReadHook() { DefaultFileEnvironment().pread = saved_; }
  ScopedReadHook(const ScopedReadHook&) = delete;
  ScopedReadHook& operator=(const ScopedReadHook&) = delete;

 private:
  PreadHook saved_;
};

enum class ReadFault { kError, kCutShort };

inline PreadHook ReadsFailFrom(std::int64_t from, ReadFault fault) {
  return [from, fault](int fd, void* data, std::size_t count, off_t offset) -> ssize_t {
    if (offset < from) {
      const auto before = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), from - offset));
      return ::pread(fd, data, before, offset);
    }
    if (fault == ReadFault::kCutShort) return 0;
    errno = EIO;
    return -1;
  };
}

// A case of a table: the reads of a file of fixed-size records fail from a record on.
struct RecordReadFault {
  const char* name;
  std::size_t fromRecord;
  ReadFault fault;
};
inline void PrintTo(const RecordReadFault& c, std::ostream* os) { *os << c.name; }

inline PreadHook ReadsFailFrom(const RecordReadFault& c, std::size_t recordSize) {
  return ReadsFailFrom(static_cast<std::int64_t>(c.fromRecord * recordSize), c.fault);
}

// The reads of one file (the one at path when the hook is made) fail with fault, from its start;
// every other file reads as usual.
inline PreadHook ReadsOfFileFail(const std::string& path, ReadFault fault) {
  struct stat file {};
  ::stat(path.c_str(), &file);
  return [dev = file.st_dev, ino = file.st_ino, fault](int fd, void* data, std::size_t count, off_t offset) -> ssize_t {
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_dev != dev || now.st_ino != ino) return ::pread(fd, data, count, offset);
    if (fault == ReadFault::kCutShort) return 0;
    errno = EIO;
    return -1;
  };
}

// At most `most` bytes a call, and every other call interrupted before it reads anything.
inline PreadHook ReadsInBits(std::size_t most) {
  auto calls = std::make_shared<int>(0);
  return [most, calls](int fd, void* data, std::size_t count, off_t offset) -> ssize_t {
    if ((*calls)++ % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    return ::pread(fd, data, std::min(count, most), offset);
  };
}

}  // namespace korv::test
