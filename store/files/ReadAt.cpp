/*
 * Positioned reads through pread and preadv that retry on EINTR and keep reading after short
 * reads, stopping at end of file or an error; the returned count tells how much arrived.
 */
#include "store/files/ReadAt.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace korv {

std::size_t PreadUpTo(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    // Zero is end of file; any other error also stops, keeping what was read.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t PreadUpTo(int fd, std::uint8_t* head, std::size_t headCount, std::uint8_t* tail, std::size_t tailCount,
                      std::int64_t offset) {
  iovec parts[2] = {{head, headCount}, {tail, tailCount}};
  ssize_t n;
  do {
    n = ::preadv(fd, parts, 2, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return 0;
  // A short read goes on part by part.
  std::size_t done = static_cast<std::size_t>(n);
  if (done < headCount) {
    done += PreadUpTo(fd, head + done, headCount - done, offset + static_cast<std::int64_t>(done));
    // A head still short means the file ended there, so the tail is not read.
    if (done < headCount) return done;
  }
  // done counts bytes from offset across both parts: with headCount 6 and done 10, four tail bytes
  // are in.
  const std::size_t inTail = done - headCount;
  if (inTail < tailCount) {
    done += PreadUpTo(fd, tail + inTail, tailCount - inTail, offset + static_cast<std::int64_t>(done));
  }
  return done;
}

bool PreadExactly(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t offset) {
  return PreadUpTo(fd, buffer, count, offset) == count;
}

}  // namespace korv
