#pragma once
// What the change watchers remember of a file: its last-write time to the nanosecond and its
// size, so that two writes within one second are still told apart.

#include <cstdint>
#include <string>

namespace korv {

struct FileStamp {
  std::int64_t seconds = -1;  // last write, seconds since 1970; -1 when there is no such file
  std::int64_t nanos = 0;
  std::int64_t size = -1;

  bool Exists() const { return seconds >= 0; }
  bool operator==(const FileStamp&) const = default;
};

// The stamp of a file or folder (found whatever the case of its name, '\' read as '/').
FileStamp StampOf(const std::string& path);

// a was written later than b: a later time, or the same time with another size.
bool WrittenLater(const FileStamp& a, const FileStamp& b);

}  // namespace korv
