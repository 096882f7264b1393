/*
 * Reads a file whole into memory, through an open CSafeStdioFile or by opening a path in one of
 * three ways. Every route ends in ReadFrom, which stats the descriptor, sizes the buffer to the
 * length at that moment (capped by the limit) and fills it by positioned reads.
 */
#include "store/files/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "store/files/PathLookup.h"
#include "store/files/RegularFile.h"
#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

using PositionedRead = std::function<ssize_t(std::int64_t offset, void* buffer, std::size_t count)>;

// The file is read by position up to its length at the start (only regular files are opened).
WholeFile ReadFrom(int fd, std::size_t limit, const PositionedRead& readAt) {
  WholeFile whole;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    whole.failure = ReadFailure::kError;
    return whole;
  }
  // A negative size counts as 0; a 10-byte file read with limit 4 gives want 4, and reading 4
  // bytes is no short read.
  const std::size_t want = std::min(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), limit);
  whole.bytes.resize(want);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = readAt(static_cast<std::int64_t>(got), whole.bytes.data() + got, want - got);
    // A failing read keeps the bytes already read and stops; a zero return stops too, leaving the
    // shortfall to the check below.
    if (n < 0) whole.failure = ReadFailure::kError;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  whole.bytes.resize(got);
  // An error already recorded is kept in place of kShortRead.
  if (whole.Ok() && got < want) whole.failure = ReadFailure::kShortRead;
  return whole;
}

ReadFailure OpenFailure(int cause) {
  // A missing file and a bad path both count as kMissing; every other cause is kError.
  return cause == kCauseFileNotFound || cause == kCauseBadPath ? ReadFailure::kMissing : ReadFailure::kError;
}

}  // namespace

WholeFile ReadWholeFile(const CSafeStdioFile& file, std::size_t limit) {
  if (!file.IsOpen()) return WholeFile{{}, ReadFailure::kError};
  // The lambda holds file by reference, which is enough because ReadFrom runs to its end before
  // this call returns.
  return ReadFrom(file.Fd(), limit, [&file](std::int64_t offset, void* buffer, std::size_t count) {
    return file.ReadAt(offset, buffer, count);
  });
}

WholeFile ReadWholeFile(const std::string& path, unsigned flags, WholeFileOpen open, std::size_t limit) {
  if (open == WholeFileOpen::kPlain) return ReadWholeFilePlain(path, limit);
  CSafeStdioFile file;
  // kRetry goes through Open, kTry through TryOpen.
  const bool opened = open == WholeFileOpen::kRetry ? file.Open(path, flags) : file.TryOpen(path, flags);
  if (!opened) return WholeFile{{}, OpenFailure(file.LastCause())};
  return ReadWholeFile(file, limit);
}

WholeFile ReadWholeFilePlain(const std::string& path, std::size_t limit) {
  const std::string real = ResolvePathCase(path);
  const RegularOpen opened = OpenRegularFile(real, O_RDONLY);
  if (opened.refused != 0) LogNotARegularFile(real, opened.refused);
  // Only ENOENT counts as missing here.
  if (!opened.Opened()) return WholeFile{{}, opened.error == ENOENT ? ReadFailure::kMissing : ReadFailure::kError};
  const int fd = opened.fd;
  WholeFile whole = ReadFrom(fd, limit, [fd](std::int64_t offset, void* buffer, std::size_t count) {
    ssize_t n;
    // A read that a signal interrupts is tried again.
    do {
      n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n;
  });
  ::close(fd);
  // The descriptor is closed before returning, after ReadFrom's last use of it.
  return whole;
}

}  // namespace korv
