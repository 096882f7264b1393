#pragma once
// A forward scan over a file that may be far larger than memory should hold: the scan asks for
// the bytes at an offset and the window reads the file in large pieces by position, keeping one
// piece at a time. The record files that are scanned under a lock on every append (alarm.occ,
// remoterequest.001) are read this way, so an append costs one piece of memory whatever the
// file's size. A window over bytes already in memory answers from them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/files/FileReadAhead.h"

namespace korv {

class CSafeStdioFile;

constexpr std::size_t kFileWindowPiece = 1 << 20;

class CFileWindow {
 public:
  // The open file up to size bytes (its length when the scan began).
  CFileWindow(const CSafeStdioFile& file, std::int64_t size, std::size_t piece = kFileWindowPiece);
  // Bytes in memory.
  explicit CFileWindow(ConstBytes bytes);

  // The count bytes at offset; empty when they do not lie wholly inside the size or a read
  // failed (Failed() tells the two apart). Valid until the next call.
  ConstBytes At(std::int64_t offset, std::size_t count);

  // The first offset from offset on that holds a byte other than zero (the size when none does),
  // found at the speed of a test for zeros; a hole of a sparse file (which reads as zeros) is
  // passed without reading it. -1 when a read failed.
  std::int64_t ZerosEnd(std::int64_t offset);
  // The bytes from offset to the end of the piece in memory that holds it, and before end; the
  // same failures as At.
  ConstBytes From(std::int64_t offset, std::int64_t end);

  std::int64_t Size() const { return size_; }
  bool Failed() const { return failed_; }

 private:
  struct DataSpan {
    std::int64_t data;  // where data may lie from an offset on: past a hole
    std::int64_t end;   // where it ends: the next hole, or the size
  };
  DataSpan DataFrom(std::int64_t offset) const;

  const CSafeStdioFile* file_ = nullptr;
  ConstBytes memory_;
  std::int64_t size_ = 0;
  CFileReadAhead reads_;
  bool failed_ = false;
};

}  // namespace korv
