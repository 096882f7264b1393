#pragma once
// A file that belongs to one running instance of the program among the instances that share a
// folder: "<base>-<n><extension>" for n = 1, 2, ... An instance holds its file's exclusive lock
// for as long as it runs, so another instance never takes a file in use; the lock goes with the
// process, so the file of an instance that ended, or crashed, can be taken over by the next.
//
// Only regular files are opened, without following a link and without waiting (a FIFO opened to
// be read would wait for a writer for ever), and read through the descriptor that was opened: a
// name taken by anything else (a FIFO, a socket, a folder, a link) is left as it is, logged once
// with what it is, and another name is used.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "store/files/ByteIO.h"

namespace korv {

// Every byte of the open file fd from its start.
std::vector<std::uint8_t> ReadAllThrough(int fd);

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
  // The bytes the file held when it was claimed.
  const std::vector<std::uint8_t>& ClaimedBytes() const { return claimedBytes_; }

  // Hands over every other file of the pattern, and every file of the older names given, that no
  // running instance holds: take receives its bytes and answers whether it kept them, forced to
  // disk (e.g. by ForceFileData of its own file). A file whose bytes were kept is emptied, and
  // that forced to disk, once this file's own name is on disk, before it is removed (while still
  // locked, so nobody claims it meanwhile): whatever a power cut then undoes, the bytes are had
  // once, here or there. A file that cannot be emptied keeps them: giveBack learns its path (the
  // taker drops what it kept) and it waits for a later start. The removals are forced to disk before this returns (a removal a power
  // cut undoes brings back an empty file).
  using Taker = std::function<bool(const std::string& path, ConstBytes bytes)>;
  using GiveBack = std::function<void(const std::string& path)>;
  void TakeOverEnded(const Taker& take, const GiveBack& giveBack, const std::vector<std::string>& olderNames = {});

  // The other files of the pattern in folder as they read now, held by a running instance or not
  // (read through descriptors of their own): read(path, bytes) for each. False when one of them
  // could not be read.
  static bool ReadOthers(const std::string& folder, const std::string& base, const std::string& extension,
                         const std::function<void(const std::string& path, ConstBytes bytes)>& read);

  // Removes the file while it is still held, then lets it go.
  void RemoveAndRelease();

 private:
  std::string PathOf(int n) const;
  std::vector<std::string> OtherFiles(const std::vector<std::string>& olderNames) const;
  int LockIfFree(const std::string& path, bool create);
  bool Empty(int fd, const std::string& path);

  std::string folder_;
  std::string base_;
  std::string extension_;
  std::string path_;
  int fd_ = -1;
  std::vector<std::uint8_t> claimedBytes_;
  std::set<std::string> refused_;  // names that are no regular files, logged once
};

}  // namespace korv
