#include "store/files/LinkedNewFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "store/files/FolderJoin.h"
#include "store/files/LeftFiles.h"
#include "store/files/PathLookup.h"
#include "store/files/UniqueTag.h"

namespace korv {
namespace {

constexpr std::string_view kTemporaryPrefix = ".korv-";
constexpr std::string_view kTemporarySuffix = ".tmp";
// A writer on another machine that shares the folder may have made the same tag.
constexpr int kMakeTries = 4;

bool LinksUnsupported(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

}  // namespace

bool NameRefusedForGood(int error) {
  return error == EPERM || error == EINVAL || error == EILSEQ || error == ENAMETOOLONG;
}

bool NameRefusedForGoodIn(const std::string& folder, int error) {
  return NameRefusedForGood(error) || (error == ENOENT && IsFolderPathCase(folder));
}

bool IsLinkedNewFileTemporary(const std::string& name) {
  return name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() && name.starts_with(kTemporaryPrefix) &&
         name.ends_with(kTemporarySuffix);
}

// Removed while still held: nobody takes it for a left one meanwhile.
CLinkedNewFile::~CLinkedNewFile() {
  if (!temporary_.empty()) FileCalls().unlink(temporary_.c_str());
  file_.Close();
}

// The temporary's name is this process's own: no other spelling of it is looked for (that cost
// a hundred and more asks of the file system for every file); the folder's is.
bool CLinkedNewFile::Make(const std::string& folder, unsigned flags) {
  const std::string dir = ResolvePathCase(NormaliseSeparators(folder));
  for (int attempt = 0; attempt < kMakeTries; ++attempt) {
    const std::string name = std::string(kTemporaryPrefix) + UniqueTag() + std::string(kTemporarySuffix);
    switch (file_.CreateNew(JoinFolder(dir, name), flags | FileMode::pathAsGiven)) {
      case CSafeStdioFile::CreateResult::kCreated: temporary_ = file_.GetFilePath(); return true;
      case CSafeStdioFile::CreateResult::kExists: continue;
      case CSafeStdioFile::CreateResult::kFailed: return false;
    }
  }
  return false;
}

// The file written is the file linked: the open file itself, through its descriptor, whatever
// has been put in the temporary's place meanwhile (a link planted there would otherwise be
// linked under the name). Without /proc, by the temporary's name while it still names the file.
int CLinkedNewFile::LinkOpenFile(const std::string& target) const {
  if (FileCalls().linkOpen(file_.Fd(), target.c_str()) == 0) return 0;
  if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return -1;
  if (!TemporaryNamesTheOpenFile()) {
    errno = ENOENT;
    return -1;
  }
  return FileCalls().link(temporary_.c_str(), target.c_str());
}

bool CLinkedNewFile::TemporaryNamesTheOpenFile() const {
  struct stat open {};
  struct stat named {};
  return !temporary_.empty() && ::fstat(file_.Fd(), &open) == 0 && ::lstat(temporary_.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

CSafeStdioFile::CreateResult CLinkedNewFile::LinkAs(const std::string& name) {
  nameRefused_ = false;
  if (temporary_.empty()) return CSafeStdioFile::CreateResult::kFailed;
  if (!forced_) forced_ = file_.ForceToDisk();
  if (!forced_) {
    linkError_ = EIO;  // a failed write: the name waits for a text on disk
    return CSafeStdioFile::CreateResult::kFailed;
  }
  // The name is taken when the folder holds it in any case, as an exclusive create finds it.
  const std::string target = NewFilePathCase(ParentFolder(temporary_), name);
  if (LinkOpenFile(target) == 0) {
    path_ = target;
    return CSafeStdioFile::CreateResult::kCreated;
  }
  linkError_ = errno;
  if (linkError_ == EEXIST) return CSafeStdioFile::CreateResult::kExists;
  unlinkable_ = LinksUnsupported(linkError_);
  // A temporary that somebody removed meanwhile cannot be linked either: that is no refusal.
  nameRefused_ = !unlinkable_ && NameRefusedForGoodIn(ParentFolder(temporary_), linkError_) &&
                 (linkError_ != ENOENT || TemporaryNamesTheOpenFile());
  return CSafeStdioFile::CreateResult::kFailed;
}

bool CLinkedNewFile::ReplaceFile(const std::string& path) {
  if (!TemporaryNamesTheOpenFile()) return false;
  if (FileCalls().rename(temporary_.c_str(), path.c_str()) != 0) return false;
  path_ = path;
  temporary_.clear();
  return true;
}

// A temporary that a writer has made but not yet locked may be taken too: that writer's link then
// fails and its caller writes again later.
int RemoveLeftTemporaries(const std::string& folder) {
  return RemoveLeftFiles(folder, [](std::string_view name) { return IsLinkedNewFileTemporary(std::string(name)); });
}

}  // namespace korv
