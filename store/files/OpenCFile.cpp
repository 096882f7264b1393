#include "store/files/OpenCFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "store/files/PathLookup.h"
#include "store/files/RegularFile.h"

namespace korv {
namespace {

// The open(2) flags of a stdio mode: a mode that writes ("w", "a", or any with '+') does not
// follow a link in the file's own place.
int OpenFlags(const char* mode) {
  const bool update = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'w': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_NOFOLLOW;
    case 'a': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | O_NOFOLLOW;
    default: return update ? O_RDWR | O_NOFOLLOW : O_RDONLY;
  }
}

}  // namespace

CFilePtr OpenCFile(const std::string& path, const char* mode) {
  const std::string real = ResolvePathCase(path);
  const RegularOpen opened = OpenRegularFile(real, OpenFlags(mode));
  if (opened.refused != 0) LogNotARegularFile(real, opened.refused);
  if (!opened.Opened()) return nullptr;
  std::FILE* file = fdopen(opened.fd, mode);
  if (!file) ::close(opened.fd);
  return CFilePtr(file);
}

}  // namespace korv
