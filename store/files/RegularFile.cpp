#include "store/files/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "store/files/SafeStdioFile.h"
#include "store/text/LogText.h"

namespace korv {
namespace {

// The paths whose refusal was logged, with the type that stood there: logged again only once
// something else stands there (a regular file opened in between forgets the path).
struct RefusalsLogged {
  std::mutex mutex;
  std::map<std::string, mode_t> types;
};

RefusalsLogged& Logged() {
  static RefusalsLogged logged;
  return logged;
}

void Forget(const std::string& path) {
  RefusalsLogged& logged = Logged();
  std::lock_guard lock(logged.mutex);
  if (!logged.types.empty()) logged.types.erase(path);
}

// An open that did not wait for a FIFO's other end, or that met a socket or a device without a
// driver, or a folder it would write: what stands there, looked at by name (0 when it is a regular
// file, or when nothing can be told).
mode_t TypeAtRefusedOpen(const std::string& path, int error, int flags) {
  if (error != ENXIO && error != ENODEV && error != EISDIR) return 0;
  struct stat st {};
  const int looked = (flags & O_NOFOLLOW) ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (looked != 0 || S_ISREG(st.st_mode)) return 0;
  return st.st_mode & S_IFMT;
}

bool BlockingAgain(int fd) {
  const int status = ::fcntl(fd, F_GETFL);
  return status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0;
}

}  // namespace

RegularOpen OpenRegularFile(const FileSystemCalls& calls, const std::string& path, int flags, mode_t mode) {
  RegularOpen opened;
  const int fd = calls.open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    opened.error = errno;
    opened.refused = TypeAtRefusedOpen(path, opened.error, flags);
    if (opened.refused != 0) opened.error = 0;
    errno = opened.error;
    return opened;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !BlockingAgain(fd)) {
    const int error = errno;
    opened.refused = S_ISREG(st.st_mode) ? 0 : st.st_mode & S_IFMT;  // 0 when fstat failed
    opened.error = opened.refused != 0 ? 0 : error;
    ::close(fd);
    errno = opened.error;
    return opened;
  }
  Forget(path);
  opened.fd = fd;
  return opened;
}

RegularOpen OpenRegularFile(const std::string& path, int flags) {
  static const FileSystemCalls kSystemCalls;
  return OpenRegularFile(kSystemCalls, path, flags);
}

std::string FileTypeText(mode_t type) {
  switch (type & S_IFMT) {
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFDIR: return "a folder";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFLNK: return "a symbolic link";
    case S_IFREG: return "a file";
    default: return "something that is not a file";
  }
}

void LogNotARegularFile(const std::string& path, mode_t type) {
  LogNotARegularFile(path, type, DefaultFileEnvironment());
}

void LogNotARegularFile(const std::string& path, mode_t type, const FileEnvironment& env) {
  {
    RefusalsLogged& logged = Logged();
    std::lock_guard lock(logged.mutex);
    auto [at, added] = logged.types.try_emplace(path, type & S_IFMT);
    if (!added && at->second == (type & S_IFMT)) return;
    at->second = type & S_IFMT;
  }
  AppendFileErrorLine(FileErrorStamp(env) + LogText(path) + ": " + FileTypeText(type) +
                          " stands in the file's place, not a regular file: not opened, not waited for\r\n",
                      env);
}

}  // namespace korv
