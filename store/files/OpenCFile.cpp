#include "store/files/OpenCFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "store/files/PathLookup.h"

namespace korv {
namespace {

// The open(2) flags of a stdio mode that writes ("w", "a", or any with '+'); 0 for a read.
int WriteOpenFlags(const char* mode) {
  const bool update = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'w': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return update ? O_RDWR : 0;
  }
}

}  // namespace

CFilePtr OpenCFile(const std::string& path, const char* mode) {
  const std::string real = ResolvePathCase(path);
  const int flags = WriteOpenFlags(mode);
  if (flags == 0) return CFilePtr(std::fopen(real.c_str(), mode));
  const int fd = ::open(real.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, mode);
  if (!file) ::close(fd);
  return CFilePtr(file);
}

}  // namespace korv
