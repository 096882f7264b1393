#pragma once
// Change detection of one shared file by polling. The watcher remembers the file's last-write
// time (to the nanosecond) and size; a check that sees another stamp reports a change, which
// stays reported until Clear or Rearm. A new watcher reports an existing file at its first check.
// Writers of the watched file call IgnoreNext before their own write (or Rearm after it).

#include <cstdint>
#include <string>

#include "store/files/FileStamp.h"

namespace korv {

class CFileWatcher {
 public:
  // With a name, the path is set (folder and name joined) but no time is remembered yet.
  CFileWatcher() = default;
  CFileWatcher(const std::string& name, const std::string& folder);
  virtual ~CFileWatcher() = default;

  // path := folder/name (or the name alone when folder is empty); remembers the present stamp.
  void SetPath(const std::string& name, const std::string& folder = {});
  const std::string& GetPath() const { return path_; }

  // The file's last write in seconds since 1970; -1 when there is no path or no such file.
  std::int64_t GetFileTime() const;
  // Remembers the present stamp and clears the change; returns the time.
  std::int64_t Rearm();
  // 1 when a change has been seen and not yet cleared.
  int Check();
  void Clear() { changed_ = false; }
  // The stamp that the last check (or Rearm, SetPath) saw.
  const FileStamp& Remembered() const { return stamp_; }
  // The next Check reports a change, even when the file is missing.
  void Force() { stamp_.seconds -= 1; }
  // The next change seen is not reported (a write of our own).
  void IgnoreNext() { ignoreNext_ = true; }

 private:
  FileStamp Current() const;

  std::string path_;
  FileStamp stamp_;  // seconds -1: none remembered
  bool changed_ = false;
  bool ignoreNext_ = false;
};

}  // namespace korv
