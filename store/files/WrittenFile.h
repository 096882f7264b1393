#pragma once
// A file written now whose data is forced to disk later (once a second for all the steps of that
// second), through the very descriptor it was written through: never opened again by name, which
// something else may stand for by then (a FIFO would hold the force for ever), and which would not
// learn of a write-back that failed before it was opened. The writer hands it over without its
// lock, so that peers may use the file meanwhile (a lock belongs to the open file description,
// which the descriptor kept here shares). It knows the byte ranges the write changed, the ones to
// be written again after a force that failed (the system may have dropped them).

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace korv {

// Bytes [first, end) of a file.
struct ByteRange {
  std::int64_t first = 0;
  std::int64_t end = 0;
};

// Byte ranges of a file, apart and in order.
class ByteRanges {
 public:
  void Add(std::int64_t first, std::int64_t end);
  void Add(ByteRange range) { Add(range.first, range.end); }
  void Add(const ByteRanges& other);
  bool Empty() const { return ranges_.empty(); }
  const std::map<std::int64_t, std::int64_t>& Ranges() const { return ranges_; }

 private:
  std::map<std::int64_t, std::int64_t> ranges_;
};

class WrittenFile {
 public:
  WrittenFile() = default;
  // Takes fd: it is closed with this object.
  WrittenFile(std::string path, int fd, ByteRanges ranges);
  ~WrittenFile();
  WrittenFile(WrittenFile&& other) noexcept;
  WrittenFile& operator=(WrittenFile&& other) noexcept;
  WrittenFile(const WrittenFile&) = delete;
  WrittenFile& operator=(const WrittenFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }  // as it was opened
  int Fd() const { return fd_; }
  // The file's identity (device and inode), the same whatever names it now.
  std::pair<dev_t, ino_t> Identity() const;
  // Where the write lies (or, for a file an earlier run wrote, where its effect was found).
  ByteRanges& Ranges() { return ranges_; }
  const ByteRanges& Ranges() const { return ranges_; }

 private:
  std::string path_;
  int fd_ = -1;
  ByteRanges ranges_;
};

// Writes the bytes of the file's ranges again where they are, as the file holds them now (what lies
// past its end now is gone), so that the next force of the file has them to write: after a force
// that failed, the system may have dropped them, and a later force would answer that all is well.
// Under the file's exclusive lock, taken with one quick try, so that no peer writes meanwhile;
// through the file's own descriptor when it was opened for writing, else through an open of its
// name while that still names the same file (a name that names another file now, or none, leaves
// nothing of this one to write: true). False when the file is held or a write failed.
bool WriteRangesAgain(const WrittenFile& file);

}  // namespace korv
