#include "store/files/FileWindow.h"

#include <algorithm>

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

}  // namespace korv
