#include "store/files/ForceToDisk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "store/files/PathLookup.h"

namespace korv {
namespace {

// A force that a signal broke off is made again: it answers for everything written before it.
bool Forced(const std::function<int(int)>& force, int fd) {
  int result;
  do {
    result = force(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

bool ForceFileData(int fd, const FileEnvironment& env) { return fd >= 0 && Forced(env.calls.fdatasync, fd); }

bool ForceFolder(const std::string& folder, const FileEnvironment& env) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool forced = Forced(env.calls.fsync, fd);
  ::close(fd);
  return forced;
}

bool ForceFolderOf(const std::string& path, const FileEnvironment& env) { return ForceFolder(ParentFolder(path), env); }

}  // namespace korv
