#include "app/core/InstanceFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "store/files/FolderEntries.h"
#include "store/files/FolderJoin.h"
#include "store/files/ForceToDisk.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/WholeFile.h"

namespace korv {
namespace {

constexpr int kMaxInstances = 64;
constexpr mode_t kOwnerOnly = 0600;

// The path still names the open file: a file that its holder removed before letting it go must
// not be taken (what is written to it would be lost with it).
bool StillNamed(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// The file's descriptor with its exclusive lock, or -1 when a running instance holds it (or it
// cannot be opened).
int LockIfFree(const std::string& path, bool create) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Never through a symbolic link planted in the file's place: the notes would go to its target.
    const int fd = FileCalls().open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), kOwnerOnly);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return -1;
    }
    if (StillNamed(fd, path)) return fd;
    ::close(fd);  // removed by its last holder meanwhile: look again
  }
  return -1;
}

}  // namespace

CInstanceFile::CInstanceFile(std::string folder, std::string base, std::string extension, const Acceptor& mayClaim)
    : folder_(std::move(folder)), base_(std::move(base)), extension_(std::move(extension)) {
  for (int n = 1; n <= kMaxInstances && fd_ < 0; ++n) {
    const int fd = LockIfFree(PathOf(n), true);
    if (fd < 0) continue;
    const WholeFile bytes = ReadWholeFilePlain(PathOf(n));
    if (bytes.Ok() && (!mayClaim || mayClaim(bytes.bytes))) {
      fd_ = fd;
      path_ = PathOf(n);
    } else {
      ::close(fd);
    }
  }
}

CInstanceFile::~CInstanceFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string CInstanceFile::PathOf(int n) const { return JoinFolder(folder_, base_ + "-" + std::to_string(n) + extension_); }

bool CInstanceFile::IsPatternName(const std::string& name) const {
  const std::string prefix = base_ + "-";
  if (name.size() <= prefix.size() + extension_.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - extension_.size(), extension_.size(), extension_) != 0) {
    return false;
  }
  const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - extension_.size());
  return std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

void CInstanceFile::TakeOverEnded(const Taker& take, const std::vector<std::string>& olderNames) {
  std::vector<std::string> candidates;
  // A listing cut short hands over what it found; the rest waits for the next start.
  ForEachFolderEntry(folder_, [&](const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    const bool older = std::find(olderNames.begin(), olderNames.end(), name) != olderNames.end();
    if (older || IsPatternName(name)) candidates.push_back(JoinFolder(folder_, name));
    return true;
  });
  std::sort(candidates.begin(), candidates.end());
  bool removed = false;
  for (const std::string& path : candidates) {
    if (path == path_) continue;
    const int fd = LockIfFree(path, false);
    if (fd < 0) continue;
    const WholeFile bytes = ReadWholeFilePlain(path);
    if (bytes.Ok() && take(path, bytes.bytes)) removed = FileCalls().unlink(path.c_str()) == 0 || removed;
    ::close(fd);
  }
  // A removal that a power cut undid would hand the same bytes over once more at the next start.
  if (removed) ForceFolder(folder_);
}

void CInstanceFile::RemoveAndRelease() {
  if (fd_ < 0) return;
  FileCalls().unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

}  // namespace korv
