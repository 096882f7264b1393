#pragma once
// A small object built as a local wherever code needs the stamp operations with the site-id
// part widths of the moment. It derives from the tagged-file class so that it can stand where
// callers expect one and share its stamp helpers; it adds no file behaviour.

#include <memory>

#include "store/time/LoggerStamp.h"
#include "store/files/TaggedFile.h"

namespace korv {

class CDateTimeHelper : public CTaggedFile {
 public:
  CDateTimeHelper() = default;
  CDateTimeHelper(int part1Width, int part2Width) : stamp(part1Width, part2Width) {}
  ~CDateTimeHelper() override = default;

  CLoggerStamp stamp;
};

// Holder of one heap buffer used as a local by time and settings code. Clear hands the buffer
// over to the caller (the holder forgets it); Free deletes it.
class OwnedBuffer {
 public:
  OwnedBuffer() = default;
  explicit OwnedBuffer(std::size_t size) : data_(std::make_unique<char[]>(size)) {}
  char* Get() const { return data_.get(); }
  [[nodiscard]] std::unique_ptr<char[]> Clear() { return std::move(data_); }
  void Free() { data_.reset(); }

 private:
  std::unique_ptr<char[]> data_;
};

}  // namespace korv
