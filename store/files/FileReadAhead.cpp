/*
 * Serves reads of an open file from one buffered piece. Whenever the asked range is not wholly
 * inside the piece, the piece is refilled starting at the asked position.
 */
#include "store/files/FileReadAhead.h"

#include <algorithm>

#include "store/files/SafeStdioFile.h"

namespace korv {

ConstBytes CFileReadAhead::At(const CSafeStdioFile& file, std::int64_t position, std::size_t count) {
  const auto end = static_cast<std::int64_t>(count) + position;
  if (position < start_ || end > start_ + static_cast<std::int64_t>(filled_)) {
    // No larger than what the file holds from there: a small file costs no large zeroed buffer.
    const std::int64_t length = knownLength_ > position ? knownLength_ : file.GetLength();
    const std::int64_t left = std::max<std::int64_t>(length - position, 0);
    start_ = position;
    filled_ = 0;
    if (left == 0) return {};  // the file ends here
    // The piece is at least count long. Example: for a 300-byte file, At(100, 16) reads a 200-byte
    // piece holding bytes 100 to 299, and At(120, 16) is then served at offset 20 without a read.
    piece_.resize(std::max(std::min(pieceSize_, static_cast<std::size_t>(left)), count));
    while (filled_ < piece_.size()) {
      const ssize_t n = file.ReadAt(start_ + static_cast<std::int64_t>(filled_), piece_.data() + filled_,
                                    piece_.size() - filled_);
      if (n <= 0) break;
      filled_ += static_cast<std::size_t>(n);
    }
  }
  const auto offset = static_cast<std::size_t>(position - start_);
  return ConstBytes(piece_.data() + offset, std::min(count, filled_ - offset));
}

ConstBytes CFileReadAhead::From(const CSafeStdioFile& file, std::int64_t position) {
  // The one-byte At makes sure a piece holds position before the rest of that piece is handed out.
  if (At(file, position, 1).empty()) return {};
  const auto offset = static_cast<std::size_t>(position - start_);
  return ConstBytes(piece_.data() + offset, filled_ - offset);
}

void CFileReadAhead::Forget() {
  start_ = 0;
  filled_ = 0;
  knownLength_ = -1;
}

void CFileReadAhead::Release() {
  Forget();
  piece_.clear();
  piece_.shrink_to_fit();
}

}  // namespace korv
