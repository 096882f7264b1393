#include "app/core/StepEffects.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "store/files/PathLookup.h"

namespace korv {
namespace {

// True when forced, or when nothing is there to force any more.
bool ForceOne(const std::string& path, int flags) {
  const int fd = ::open(ResolvePathCase(path).c_str(), flags | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  const bool ok = ((flags & O_DIRECTORY) ? ::fsync(fd) : ::fdatasync(fd)) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

void CStepEffects::Changed(const std::string& path, bool made) {
  files_.insert(path);
  if (made) folders_.insert(ParentFolder(path));
}

void CStepEffects::MadeIn(const std::string& folder) { folders_.insert(folder); }

bool CStepEffects::Force() {
  std::erase_if(files_, [](const std::string& path) { return ForceOne(path, 0); });
  if (!files_.empty()) return false;
  std::erase_if(folders_, [](const std::string& folder) { return ForceOne(folder, O_DIRECTORY); });
  return folders_.empty();
}

}  // namespace korv
