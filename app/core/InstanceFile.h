#pragma once
// A file that belongs to one running instance of the program among the instances that share a
// folder: "<base>-<n><extension>" for n = 1, 2, ... An instance holds its file's exclusive lock
// for as long as it runs, so another instance never takes a file in use; the lock goes with the
// process, so the file of an instance that ended, or crashed, can be taken over by the next.

#include <functional>
#include <string>
#include <vector>

#include "store/files/ByteIO.h"

namespace korv {

class CInstanceFile {
 public:
  // Claims the first file of the pattern in folder (empty: the current folder) that no running
  // instance holds and whose bytes mayClaim accepts (a file left for other work stays for an
  // instance doing that work), making it when missing. Ok() is false when none can be had.
  using Acceptor = std::function<bool(ConstBytes bytes)>;
  CInstanceFile(std::string folder, std::string base, std::string extension, const Acceptor& mayClaim);
  ~CInstanceFile();
  CInstanceFile(const CInstanceFile&) = delete;
  CInstanceFile& operator=(const CInstanceFile&) = delete;

  bool Ok() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Hands over every other file of the pattern, and every file of the older names given, that no
  // running instance holds: take receives its bytes and answers whether it kept them; a file
  // whose bytes were kept is removed (while still locked, so nobody claims it meanwhile), and the
  // removals are forced to disk before this returns. A removal may reach the disk before writes
  // made ahead of it, so take answers true only once what it kept is forced to disk (its own
  // file's data forced, e.g. by ForceFileData): a power cut then loses neither copy of the bytes.
  using Taker = std::function<bool(const std::string& path, ConstBytes bytes)>;
  void TakeOverEnded(const Taker& take, const std::vector<std::string>& olderNames = {});

  // Removes the file while it is still held, then lets it go.
  void RemoveAndRelease();

 private:
  std::string PathOf(int n) const;
  bool IsPatternName(const std::string& name) const;

  std::string folder_;
  std::string base_;
  std::string extension_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace korv
