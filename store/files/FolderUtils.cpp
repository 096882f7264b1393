#include "store/files/FolderUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "store/files/ForceToDisk.h"
#include "store/files/PathLookup.h"
#include "store/files/SafeStdioFile.h"

namespace korv {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LastComponent(std::string normal) {
  while (!normal.empty() && normal.back() == '/') normal.pop_back();
  std::size_t slash = normal.rfind('/');
  return slash == std::string::npos ? normal : normal.substr(slash + 1);
}

// Makes one level; it is there afterwards whether made now or before (by us or a peer). A level
// made now has its name forced in its parent folder before anything goes into it: a file written
// there and forced is kept by a power cut only while the folder's own name is. A level whose name
// cannot be forced goes again (it is empty yet), so that the next call makes and forces it anew.
bool MakeLevel(const std::string& level) {
  if (FileCalls().mkdir(level.c_str(), 0755) == 0) {
    if (ForceFolderOf(level)) return true;
    ::rmdir(level.c_str());
    return false;
  }
  return IsFolder(level);
}

}  // namespace

std::uint8_t MakeFolderPath(std::string& path) {
  std::string normal = NormaliseSeparators(path);
  if (!normal.empty() && IsFolderPathCase(normal)) return kFolderMade;
  std::string last = LastComponent(normal);
  if (last.empty() || last.find('.') != std::string::npos) return kFolderNotAFolder;

  // Each prefix up to a separator is one level; levels that exist in another case are reused.
  std::size_t pos = normal.front() == '/' ? 1 : 0;
  while (pos <= normal.size()) {
    std::size_t slash = normal.find('/', pos);
    if (slash == std::string::npos) slash = normal.size();
    if (slash > pos) {
      std::string level = ResolvePathCase(normal.substr(0, slash));
      if (!MakeLevel(level)) return kFolderCannotMake;
    }
    pos = slash + 1;
  }
  path = ResolvePathCase(normal);
  return kFolderMade;
}

void RemoveFolder(const std::string& path) { rmdir(ResolvePathCase(path).c_str()); }

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && StatPathCase(path, st);
}

std::uint8_t CopyFileOver(const std::string& source, const std::string& target) {
  std::string from = ResolvePathCase(source);
  std::string to = ResolvePathCase(target);
  struct stat st;
  if (stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kCopyFailed;
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return kCopyFailed;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, to.c_str(), times, 0);
  ClearReadOnly(to);
  return kCopyDone;
}

int DeleteFileIfPresent(const std::string& path, bool onlyIfPresent) {
  std::string real = ResolvePathCase(path);
  struct stat st;
  if (onlyIfPresent && lstat(real.c_str(), &st) != 0) return 1;
  return FileCalls().unlink(real.c_str()) == 0 ? 1 : 0;
}

void ClearReadOnly(const std::string& path) {
  std::string real = ResolvePathCase(path);
  struct stat st;
  if (stat(real.c_str(), &st) != 0 || (st.st_mode & S_IWUSR)) return;
  chmod(real.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

int GetCurrentDriveIndex() { return -1; }

}  // namespace korv
