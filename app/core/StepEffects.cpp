#include "app/core/StepEffects.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "store/files/ForceToDisk.h"
#include "store/files/PathLookup.h"

namespace korv {
namespace {

// True when forced, or when nothing is there to force any more (its reader took it).
bool ForceFile(const std::string& path) {
  const int fd = ::open(ResolvePathCase(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  const bool ok = ForceFileData(fd);
  ::close(fd);
  return ok;
}

}  // namespace

void CStepEffects::Changed(const std::string& path, bool made) {
  files_.insert(path);
  if (made) folders_.insert(ParentFolder(path));
}

bool CStepEffects::Force() {
  std::erase_if(files_, [](const std::string& path) { return ForceFile(path); });
  if (!files_.empty()) return false;
  std::erase_if(folders_, [](const std::string& folder) {
    return ForceFolder(ResolvePathCase(folder)) || !IsFolderPathCase(folder);
  });
  return folders_.empty();
}

}  // namespace korv
