#pragma once
// The system calls that change files and folders, and those that force changes to disk, in one
// place: the alarm road makes each of them through a file environment, so that a test can put a
// disk that fills up, or one that forgets what was not forced when the power goes, in their place.
// Each defaults to the plain system call, with its answer and errno.
//
// What is forced is the caller's choice: ForceToDisk.h says how.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace korv {

struct FileSystemCalls {
  // Any open that may make a file (O_CREAT) or cut it (O_TRUNC); a read-only open need not come here.
  std::function<int(const char* path, int flags, mode_t mode)> open = [](const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
  };
  std::function<ssize_t(int fd, const void* data, std::size_t count)> write = ::write;
  std::function<ssize_t(int fd, const void* data, std::size_t count, off_t offset)> pwrite = ::pwrite;
  std::function<int(int fd, off_t length)> ftruncate = ::ftruncate;
  std::function<int(const char* from, const char* to)> rename = ::rename;
  std::function<int(const char* existing, const char* made)> link = ::link;
  // A new name for the open file fd (made: never over a name that is there), whatever names it
  // now: through the process's own view of its descriptors.
  std::function<int(int fd, const char* made)> linkOpen = [](int fd, const char* made) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, made, AT_SYMLINK_FOLLOW);
  };
  std::function<int(const char* path)> unlink = ::unlink;
  std::function<int(const char* path, mode_t mode)> mkdir = ::mkdir;
  // A file made in another's place takes the old one's mode and owner through these.
  std::function<int(int fd, mode_t mode)> fchmod = ::fchmod;
  std::function<int(int fd, uid_t owner, gid_t group)> fchown = ::fchown;
  // A file's data (and what is needed to read it back); fsync: the file's or a folder's whole state.
  std::function<int(int fd)> fdatasync = ::fdatasync;
  std::function<int(int fd)> fsync = ::fsync;
};

}  // namespace korv
