#include "store/files/FileWindow.h"

#include <algorithm>

#include "store/files/SafeStdioFile.h"

namespace korv {

CFileWindow::CFileWindow(const CSafeStdioFile& file, std::int64_t size, std::size_t piece)
    : file_(&file), size_(std::max<std::int64_t>(size, 0)), piece_(std::max<std::size_t>(piece, 1)) {}

CFileWindow::CFileWindow(ConstBytes bytes) : memory_(bytes), size_(static_cast<std::int64_t>(bytes.size())) {}

ConstBytes CFileWindow::At(std::int64_t offset, std::size_t count) {
  if (failed_ || offset < 0 || offset > size_ || static_cast<std::int64_t>(count) > size_ - offset) return {};
  if (!file_) return memory_.subspan(static_cast<std::size_t>(offset), count);
  const std::int64_t bufferEnd = bufferStart_ + static_cast<std::int64_t>(buffer_.size());
  if (offset < bufferStart_ || offset + static_cast<std::int64_t>(count) > bufferEnd) {
    if (!Fill(offset, count)) return {};
  }
  return ConstBytes(buffer_).subspan(static_cast<std::size_t>(offset - bufferStart_), count);
}

// One piece from offset on (more when one request is larger than a piece), read whole.
bool CFileWindow::Fill(std::int64_t offset, std::size_t count) {
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(std::max(count, piece_), size_ - offset));
  buffer_.resize(want);
  bufferStart_ = offset;
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = file_->ReadAt(offset + static_cast<std::int64_t>(got), buffer_.data() + got, want - got);
    if (n <= 0) {
      // The file ended before the length the scan began with, or the read failed: nothing read
      // after this point can be trusted.
      failed_ = true;
      buffer_.clear();
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace korv
