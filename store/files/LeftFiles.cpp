#include "store/files/LeftFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "store/files/FolderEntries.h"
#include "store/files/FolderJoin.h"
#include "store/files/PathLookup.h"
#include "store/files/RegularFile.h"
#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

// The name still names the file that was opened: nothing was put in its place since.
bool StillNamed(const std::string& path, const struct stat& opened) {
  struct stat named {};
  return ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Opened as the file layer opens (a regular file only, without following a link, never waiting
// for whatever stands there), removed only while its lock is held here.
bool RemoveIfLeft(const std::string& path) {
  const RegularOpen file = OpenRegularFile(path, O_RDONLY | O_NOFOLLOW);
  if (!file.Opened()) return false;
  struct stat opened {};
  const bool removed = ::fstat(file.fd, &opened) == 0 && ::flock(file.fd, LOCK_EX | LOCK_NB) == 0 &&
                       StillNamed(path, opened) && FileCalls().unlink(path.c_str()) == 0;
  ::close(file.fd);
  return removed;
}

}  // namespace

int RemoveLeftFiles(const std::string& folder, const std::function<bool(std::string_view name)>& isLeft) {
  const std::string dir = ResolvePathCase(NormaliseSeparators(folder));
  std::vector<std::string> left;
  ForEachFolderEntry(dir, [&](const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (isLeft(name)) left.push_back(JoinFolder(dir, name));
    return true;
  });
  int removed = 0;
  for (const std::string& path : left) removed += RemoveIfLeft(path) ? 1 : 0;
  return removed;
}

}  // namespace korv
