#include "app/core/StepEffects.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "store/files/ForceToDisk.h"
#include "store/files/PathLookup.h"
#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

constexpr std::size_t kRewritePiece = 1024 * 1024;

// True when forced, or when nothing is there to force any more (its reader took it).
bool ForceFile(const std::string& path) {
  const int fd = ::open(ResolvePathCase(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  const bool ok = ForceFileData(fd);
  ::close(fd);
  return ok;
}

// Every byte the file holds written again in its place, then forced: what a failed force left
// unwritten (or dropped, and since made again by the steps) has a write to go with the next
// force. Under the file's exclusive lock, with one quick try: no peer writes meanwhile.
bool RewriteAndForceFile(const std::string& path) {
  CSafeStdioFile file;
  if (!file.TryOpen(path, FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary)) {
    return file.LastCause() == kCauseFileNotFound;
  }
  const std::int64_t length = file.GetLength();
  if (length < 0) return false;
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::int64_t>(length, kRewritePiece)));
  for (std::int64_t at = 0; at < length; at += static_cast<std::int64_t>(piece.size())) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(length - at, kRewritePiece));
    if (!file.ReadWholeAt(at, piece.data(), count) || !file.WriteWholeAt(at, piece.data(), count, length)) return false;
  }
  return file.ForceToDisk();
}

}  // namespace

void CStepEffects::Changed(const std::string& path, bool made, const StepEffect& step) {
  files_[path].push_back(step);
  if (made) folders_[ParentFolder(path)].push_back(step);
}

std::vector<LostEffects> CStepEffects::ForceFiles() {
  std::vector<LostEffects> lost;
  for (auto& [path, steps] : std::exchange(files_, {})) {
    const bool again = rewrite_.count(path) != 0;
    if (again ? RewriteAndForceFile(path) : ForceFile(path)) {
      rewrite_.erase(path);
      continue;
    }
    rewrite_.insert(path);
    lost.push_back({path, std::move(steps)});
  }
  return lost;
}

// The folders are forced once their files are: a name on disk then never shows a file whose data
// a power cut took. A folder of a file that could not be forced is not forced now: its steps are
// done again first.
std::vector<LostEffects> CStepEffects::Force() {
  std::vector<LostEffects> lost = ForceFiles();
  std::set<std::string> waiting;
  for (const LostEffects& file : lost) waiting.insert(ParentFolder(file.path));
  for (auto& [folder, steps] : std::exchange(folders_, {})) {
    if (waiting.count(folder) == 0 && (ForceFolder(ResolvePathCase(folder)) || !IsFolderPathCase(folder))) continue;
    lost.push_back({folder, std::move(steps)});
  }
  return lost;
}

}  // namespace korv
