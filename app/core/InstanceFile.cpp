#include "app/core/InstanceFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "store/files/FolderEntries.h"
#include "store/files/FolderJoin.h"
#include "store/files/ForceToDisk.h"
#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

constexpr int kMaxInstances = 64;
constexpr mode_t kOwnerOnly = 0600;

// What a name is when it is no regular file, for the log.
std::string KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

// A regular file opened without following a link and without waiting, then made blocking again:
// the descriptor, or -1 with what the name is instead (empty when it is a regular file that could
// not be opened, or nothing at all).
int OpenRegular(const std::string& path, int flags, std::string& instead) {
  instead.clear();
  const int fd = FileCalls().open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, kOwnerOnly);
  struct stat st {};
  if (fd < 0) {
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) instead = KindOf(st.st_mode);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    instead = ::fstat(fd, &st) == 0 ? KindOf(st.st_mode) : std::string();
    ::close(fd);
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The path still names the open file: a file that its holder removed before letting it go must
// not be taken (what is written to it would be lost with it).
bool StillNamed(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

bool IsPatternName(const std::string& name, const std::string& base, const std::string& extension) {
  const std::string prefix = base + "-";
  if (name.size() <= prefix.size() + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
    return false;
  }
  const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
  return std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The names in folder that the pattern, or the older names, give; a listing cut short gives what
// it found (the rest waits for the next start).
std::vector<std::string> NamesOf(const std::string& folder, const std::string& base, const std::string& extension,
                                 const std::vector<std::string>& olderNames) {
  std::vector<std::string> paths;
  ForEachFolderEntry(folder, [&](const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    const bool older = std::find(olderNames.begin(), olderNames.end(), name) != olderNames.end();
    if (older || IsPatternName(name, base, extension)) paths.push_back(JoinFolder(folder, name));
    return true;
  });
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

std::vector<std::uint8_t> ReadAllThrough(int fd) {
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 64 * 1024> piece{};
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, piece.data(), piece.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + n);
    at += n;
  }
  return bytes;
}

CInstanceFile::CInstanceFile(std::string folder, std::string base, std::string extension, const Acceptor& mayClaim)
    : folder_(std::move(folder)), base_(std::move(base)), extension_(std::move(extension)) {
  for (int n = 1; n <= kMaxInstances && fd_ < 0; ++n) {
    const int fd = LockIfFree(PathOf(n), true);
    if (fd < 0) continue;
    std::vector<std::uint8_t> bytes = ReadAllThrough(fd);
    if (!mayClaim || mayClaim(bytes)) {
      fd_ = fd;
      path_ = PathOf(n);
      claimedBytes_ = std::move(bytes);
    } else {
      ::close(fd);
    }
  }
}

CInstanceFile::~CInstanceFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string CInstanceFile::PathOf(int n) const { return JoinFolder(folder_, base_ + "-" + std::to_string(n) + extension_); }

// The file's descriptor with its exclusive lock, or -1 when a running instance holds it, it
// cannot be opened, or it is no regular file (logged once: another name is used).
int CInstanceFile::LockIfFree(const std::string& path, bool create) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string instead;
    const int fd = OpenRegular(path, O_RDWR | (create ? O_CREAT : 0), instead);
    if (fd < 0) {
      if (!instead.empty() && refused_.insert(path).second) {
        AppendFileErrorLine(FileErrorStamp() + path + " is " + instead + ", not a file of this program: it is left as it is" +
                            (create ? ", and another name is used" : "") + "\r\n");
      }
      return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return -1;
    }
    if (StillNamed(fd, path)) return fd;
    ::close(fd);  // removed by its last holder meanwhile: look again
  }
  return -1;
}

std::vector<std::string> CInstanceFile::OtherFiles(const std::vector<std::string>& olderNames) const {
  std::vector<std::string> paths = NamesOf(folder_, base_, extension_, olderNames);
  std::erase(paths, path_);
  return paths;
}

// Cut to nothing and forced: a power cut that brings the name back brings no bytes with it.
bool CInstanceFile::Empty(int fd, const std::string& path) {
  if (FileCalls().ftruncate(fd, 0) == 0 && ForceFileData(fd)) return true;
  AppendFileErrorLine(FileErrorStamp() + path +
                      ": the file taken over cannot be emptied on disk; it stays as it is for a later start\r\n");
  return false;
}

void CInstanceFile::TakeOverEnded(const Taker& take, const GiveBack& giveBack,
                                  const std::vector<std::string>& olderNames) {
  bool removed = false;
  bool named = false;  // this file's own name is on disk (it may have been made by the claim)
  for (const std::string& path : OtherFiles(olderNames)) {
    const int fd = LockIfFree(path, false);
    if (fd < 0) continue;
    const std::vector<std::uint8_t> bytes = ReadAllThrough(fd);
    if (take(path, bytes)) {
      named = named || ForceFolderOf(path_);
      if (named && Empty(fd, path)) {
        removed = FileCalls().unlink(path.c_str()) == 0 || removed;
      } else if (giveBack) {
        giveBack(path);
      }
    }
    ::close(fd);
  }
  // A removal that a power cut undid would bring the emptied file back: it holds nothing.
  if (removed && !ForceFolder(folder_)) {
    AppendFileErrorLine(FileErrorStamp() + (folder_.empty() ? std::string(".") : folder_) +
                        ": the removal of files taken over cannot be forced to disk; they were emptied first\r\n");
  }
}

bool CInstanceFile::ReadOthers(const std::string& folder, const std::string& base, const std::string& extension,
                               const std::function<void(const std::string& path, ConstBytes bytes)>& read) {
  bool all = true;
  for (const std::string& path : NamesOf(folder, base, extension, {})) {
    std::string instead;
    const int fd = OpenRegular(path, O_RDONLY, instead);
    if (fd < 0) {
      // Gone meanwhile, or no file of notes at all: nothing unread.
      struct stat st {};
      all = all && (!instead.empty() || ::lstat(path.c_str(), &st) != 0);
      continue;
    }
    read(path, ReadAllThrough(fd));
    ::close(fd);
  }
  return all;
}

void CInstanceFile::RemoveAndRelease() {
  if (fd_ < 0) return;
  FileCalls().unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

}  // namespace korv
