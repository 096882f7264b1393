#include "store/files/FileWindow.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/files/SafeStdioFile.h"

namespace korv {

CFileWindow::CFileWindow(const CSafeStdioFile& file, std::int64_t size, std::size_t piece)
    : file_(&file), size_(std::max<std::int64_t>(size, 0)), reads_(std::max<std::size_t>(piece, 1)) {
  reads_.KnowLength(size_);  // the scan's length, taken a moment ago
}

CFileWindow::CFileWindow(ConstBytes bytes) : memory_(bytes), size_(static_cast<std::int64_t>(bytes.size())) {}

ConstBytes CFileWindow::At(std::int64_t offset, std::size_t count) {
  if (failed_ || offset < 0 || offset > size_ || static_cast<std::int64_t>(count) > size_ - offset) return {};
  if (!file_) return memory_.subspan(static_cast<std::size_t>(offset), count);
  const ConstBytes bytes = reads_.At(*file_, offset, count);
  if (bytes.size() == count) return bytes;
  // The file ended before the length the scan began with, or the read failed: nothing read after
  // this point can be trusted.
  failed_ = true;
  reads_.Release();
  return {};
}

ConstBytes CFileWindow::From(std::int64_t offset, std::int64_t end) {
  end = std::min(end, size_);
  if (failed_ || offset < 0 || offset >= end) return {};
  const auto most = static_cast<std::size_t>(end - offset);
  if (!file_) return memory_.subspan(static_cast<std::size_t>(offset), most);
  const ConstBytes bytes = reads_.From(*file_, offset);
  if (!bytes.empty()) return bytes.first(std::min(most, bytes.size()));
  failed_ = true;  // the file ended before the size the scan began with, or the read failed
  reads_.Release();
  return {};
}

namespace {

// Where the first byte other than zero lies in bytes; their size when none does. A block of
// words at a time, or'ed together without a branch a word: a run of zeros may be gigabytes long.
std::size_t FirstNonZero(ConstBytes bytes) {
  constexpr std::size_t kBlock = 64;
  std::size_t at = 0;
  for (; at + kBlock <= bytes.size(); at += kBlock) {
    std::uint64_t words[kBlock / sizeof(std::uint64_t)];
    std::memcpy(words, bytes.data() + at, kBlock);
    std::uint64_t any = 0;
    for (std::uint64_t w : words) any |= w;
    if (any != 0) break;
  }
  while (at < bytes.size() && bytes[at] == 0) ++at;
  return at;
}

}  // namespace

// From offset on: where data comes after a hole of a sparse file (offset itself within data, the
// size when only a hole follows), and where that data ends in the next hole (the size when the
// file cannot tell).
CFileWindow::DataSpan CFileWindow::DataFrom(std::int64_t offset) const {
  if (!file_) return {offset, size_};
  off_t data = ::lseek(file_->Fd(), static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) return errno == ENXIO ? DataSpan{size_, size_} : DataSpan{offset, size_};
  const off_t hole = ::lseek(file_->Fd(), data, SEEK_HOLE);
  return {std::min<std::int64_t>(data, size_), hole < 0 ? size_ : std::min<std::int64_t>(hole, size_)};
}

// A short run costs what its bytes cost; a long one asks the file where its holes are, once a
// stretch of data.
std::int64_t CFileWindow::ZerosEnd(std::int64_t offset) {
  std::int64_t at = offset;
  std::int64_t dataEnd = -1;  // where the data read now ends in a hole; -1: not asked
  while (at < size_) {
    if (at == dataEnd) dataEnd = -1;  // a hole begins here
    const std::int64_t end = dataEnd < 0 ? size_ : dataEnd;
    const ConstBytes bytes = From(at, end);
    if (bytes.empty()) return -1;
    const std::size_t zeros = FirstNonZero(bytes);
    at += static_cast<std::int64_t>(zeros);
    if (zeros < bytes.size()) return at;
    if (dataEnd < 0) {
      const DataSpan span = DataFrom(at);
      at = std::max(at, span.data);
      dataEnd = span.end;
    }
  }
  return size_;
}

}  // namespace korv
