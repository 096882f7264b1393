/*
 * Keeps the byte ranges a write changed as a sorted map of disjoint ranges, and holds the written
 * file's descriptor together with them. WriteRangesAgain reads each range's present bytes and
 * writes them back in place. It works through the held descriptor under a quickly tried exclusive
 * flock, or, when that descriptor is read-only, through a fresh exclusive open of the path, but
 * only while that path still has the same device and inode.
 */
#include "store/files/WrittenFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <thread>
#include <vector>

#include "store/files/ReadAt.h"
#include "store/files/SafeStdioFile.h"

namespace korv {

void ByteRanges::Add(std::int64_t first, std::int64_t end) {
  if (first >= end) return;
  // Every range that touches [first, end) is joined into it.
  auto at = ranges_.upper_bound(first);
  // upper_bound gives the first range starting after first; the one before it is taken in too when
  // it reaches first. With {0:5, 8:12}, Add(4, 9) steps back to 0:5, joins 0:5 and 8:12, and
  // leaves only 0:12.
  if (at != ranges_.begin() && std::prev(at)->second >= first) --at;
  // Ranges that only touch are joined as well: Add(5, 8) into {0:5} gives 0:8.
  while (at != ranges_.end() && at->first <= end) {
    first = std::min(first, at->first);
    end = std::max(end, at->second);
    at = ranges_.erase(at);
  }
  ranges_.emplace(first, end);
}

void ByteRanges::Add(const ByteRanges& other) {
  // Each range is joined in on its own, so the result stays disjoint.
  for (const auto& [first, end] : other.ranges_) Add(first, end);
}

WrittenFile::WrittenFile(std::string path, int fd, ByteRanges ranges)
    : path_(std::move(path)), fd_(fd), ranges_(std::move(ranges)) {}

WrittenFile::~WrittenFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with fd -1, so its destructor closes nothing.
WrittenFile::WrittenFile(WrittenFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), ranges_(std::move(other.ranges_)) {}

WrittenFile& WrittenFile::operator=(WrittenFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the other's is taken over.
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    ranges_ = std::move(other.ranges_);
  }
  return *this;
}

std::pair<dev_t, ino_t> WrittenFile::Identity() const {
  struct stat st {};
  // A closed file or a failed fstat gives {0, 0}.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

namespace {

constexpr std::int64_t kPiece = 1024 * 1024;
constexpr int kLockTries = 4;

// As a quick open tries a peer's lock: a few times, a millisecond apart.
bool TryLockExclusive(int fd) {
  for (int attempt = 1; attempt <= kLockTries; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    // Any error other than a held lock or an interrupt ends the tries at once.
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool OpenForWriting(int fd) {
  const int status = ::fcntl(fd, F_GETFL);
  // O_ACCMODE isolates the access mode, so both write-only and read-write pass.
  return status >= 0 && (status & O_ACCMODE) != O_RDONLY;
}

// Every range's bytes, up to the file's end, read from fd and written back through the file
// layer's calls.
bool RewriteRanges(int fd, const ByteRanges& ranges) {
  struct stat st {};
  // The size is taken once; a range past it is cut at that size or skipped.
  if (::fstat(fd, &st) != 0) return false;
  std::vector<std::uint8_t> piece;
  for (const auto& [first, end] : ranges.Ranges()) {
    // A range [0, 3 MiB) in a file of 2.5 MiB goes in pieces at 0 and 1 MiB of 1 MiB each, then at
    // 2 MiB of 0.5 MiB.
    for (std::int64_t at = first; at < std::min<std::int64_t>(end, st.st_size); at += kPiece) {
      const auto count = static_cast<std::size_t>(std::min({kPiece, end - at, st.st_size - at}));
      piece.resize(count);
      if (!PreadExactly(fd, piece.data(), count, at)) return false;
      ssize_t n;
      do {
        n = FileCalls().pwrite(fd, piece.data(), count, static_cast<off_t>(at));
      } while (n < 0 && errno == EINTR);
      // A partial write fails the whole rewrite.
      if (n != static_cast<ssize_t>(count)) return false;
    }
  }
  return true;
}

}  // namespace

bool WriteRangesAgain(const WrittenFile& file) {
  // With no descriptor there is nothing to write again, so the answer is success.
  if (!file.IsOpen()) return true;
  if (OpenForWriting(file.Fd())) {
    if (!TryLockExclusive(file.Fd())) return false;
    const bool written = RewriteRanges(file.Fd(), file.Ranges());
    ::flock(file.Fd(), LOCK_UN);
    return written;
  }
  CSafeStdioFile named;
  // A read-only descriptor cannot write, so the name is opened for reading and writing with
  // exclusive sharing.
  if (!named.TryOpen(file.Path(), FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary |
                                      FileMode::pathAsGiven)) {
    // A name that is gone or invalid leaves nothing of the file to write: true. Any other refusal,
    // such as a peer holding it, gives false.
    return named.LastCause() == kCauseFileNotFound || named.LastCause() == kCauseInvalidFile;
  }
  const struct stat* now = named.StatAtOpen();
  // A name that now stands for another file is left alone.
  if (!now || std::make_pair(now->st_dev, now->st_ino) != file.Identity()) return true;
  return RewriteRanges(named.Fd(), file.Ranges());
}

}  // namespace korv
