#include "store/files/ReadAt.h"

#include <unistd.h>

#include <cerrno>

namespace korv {

std::size_t PreadUpTo(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool PreadExactly(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t offset) {
  return PreadUpTo(fd, buffer, count, offset) == count;
}

}  // namespace korv
