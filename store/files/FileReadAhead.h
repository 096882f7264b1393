#pragma once
// An open file read in large pieces for a walk that takes small parts of it one after another
// (record headers and bodies): a part comes from memory while it lies in the piece read last,
// so a walk over many small records costs one read a piece, not one a record, and memory holds
// one piece, never the whole file.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/files/ByteIO.h"

namespace korv {

class CSafeStdioFile;

class CFileReadAhead {
 public:
  static constexpr std::size_t kPieceSize = 1024 * 1024;

  explicit CFileReadAhead(std::size_t pieceSize = kPieceSize) : pieceSize_(pieceSize) {}

  // The count bytes at position of the open file; fewer, down to none, where the file ends or a
  // read fails. Valid until the next call.
  ConstBytes At(const CSafeStdioFile& file, std::int64_t position, std::size_t count);
  // The bytes from position to the end of the piece that holds it (read when no piece does);
  // none where the file ends or a read fails. Valid until the next call.
  ConstBytes From(const CSafeStdioFile& file, std::int64_t position);
  // The file's length as its reader has just learnt it: the next piece is sized by it without
  // asking the file again.
  void KnowLength(std::int64_t length) { knownLength_ = length; }
  // Forgets what the piece holds: the file was reopened and may have changed meanwhile.
  void Forget();
  // Forgets it and gives its memory back: the walk has ended.
  void Release();

 private:
  std::size_t pieceSize_;
  std::vector<std::uint8_t> piece_;
  std::int64_t start_ = 0;
  std::size_t filled_ = 0;
  std::int64_t knownLength_ = -1;  // -1: ask the file
};

}  // namespace korv
