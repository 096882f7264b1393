#pragma once
// A polled list of watched files, newest first. A file counts as changed only when a later write
// has been seen on four polls (not necessarily in a row), so that a file still being written by
// a peer is not read half-done. A missing file is never reported.

#include <cstdint>
#include <string>
#include <vector>

#include "store/files/FileStamp.h"

namespace korv {

class CWatchedFileList {
 public:
  CWatchedFileList() = default;
  virtual ~CWatchedFileList() = default;

  // Adds a file in front, remembering its present stamp; with force, any existing file will
  // count as changed (after the four polls). An empty path adds nothing.
  void Add(const std::string& path, bool force);
  // The name at a position (0 = newest); empty when there is none.
  std::string GetName(std::size_t index) const;
  std::size_t Count() const { return nodes_.size(); }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // 1 when any file counted as changed on this poll; 0 when none did or the list is disabled.
  int Poll();
  void Clear() { nodes_.clear(); }

  static constexpr int kPollsToSettle = 4;

 private:
  struct Node {
    std::string name;
    FileStamp stamp;
    int counter = 0;
  };
  std::vector<Node> nodes_;  // newest first
  bool enabled_ = false;
};

}  // namespace korv
