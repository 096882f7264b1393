#pragma once
// A reader's hold of a file that another program of the suite may hold, taken with one quick try
// (the window's thread never waits for a peer). While it lives no other program can take the
// file's exclusive lock, so this program's own opens of the same file for reading, which would
// wait while a peer holds it, go through at once: a reader that finds the file held says so and
// tries again at a later second; one that finds it free reads it as it always did.

#include <string>

#include "store/files/SafeStdioFile.h"

namespace korv {

class CReadHold {
 public:
  explicit CReadHold(const std::string& path);

  // Another program holds the file (its exclusive lock): the caller tries again later.
  bool Held() const { return held_; }
  // The file is held here now; while it is, the program's reads of it do not wait.
  bool Taken() const { return file_.IsOpen(); }
  // Neither held nor taken: no such file (or folder), or one that cannot be opened for reading.
  bool Missing() const {
    return !held_ && !Taken() && (file_.LastCause() == kCauseFileNotFound || file_.LastCause() == kCauseBadPath);
  }
  const std::string& Path() const { return path_; }
  // The file as taken, for a reader that reads it through this open (ReadWholeFile).
  const CSafeStdioFile& File() const { return file_; }
  int Cause() const { return file_.LastCause(); }
  void Release() { file_.Close(); }

 private:
  std::string path_;
  CSafeStdioFile file_;
  bool held_ = false;
};

// Whether an open failed because another program holds the file (a share or lock conflict).
inline bool HeldByPeer(int cause) { return cause == kCauseSharingViolation || cause == kCauseLockViolation; }

}  // namespace korv
