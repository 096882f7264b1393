#pragma once
// A search for files by a pattern such as "DATA\A????001.*" or "folder/*.*": '*' matches any
// run of characters, '?' any one character, letters match whatever their case, and "x.*" also
// finds a name without a dot (as the suite's platform did). The folder part may use '\' and any
// case. Matches come in name order (without regard to case); "." and ".." are never found.

#include <cstdint>
#include <string>
#include <vector>

#include "store/files/FileStamp.h"

namespace korv {

// The wildcard test used by the search; exposed for callers that filter names themselves.
bool WildcardMatchNoCase(const std::string& pattern, const std::string& name);

class CSafeFileFind {
 public:
  CSafeFileFind() = default;
  virtual ~CSafeFileFind() = default;

  // Starts a search and stands on its first match; false when nothing matches.
  bool FindFile(const std::string& pattern);
  // Moves to the next match; false when there is none.
  bool FindNextFile();

  bool Found() const { return index_ < matches_.size(); }
  std::string GetFileName() const;  // as spelt on disk
  std::string GetFilePath() const;  // the folder as found joined with the name
  bool IsDirectory() const;
  std::int64_t GetLength() const;
  FileStamp GetStamp() const;

  // The found file's last write as seconds since 1970 (0 when it cannot be read); high is
  // always 0.
  void GetLastWriteTime(std::int64_t& time, int& high) const;

  // A copy of the found name, upper-cased when asked; valid until the next call.
  const std::string& GetFoundName(bool upperCase);

 private:
  std::string folder_;
  std::vector<std::string> matches_;
  std::size_t index_ = 0;
  std::string foundName_;
};

}  // namespace korv
