#include "app/core/StepEffects.h"

#include <fcntl.h>

#include <utility>

#include "store/files/ForceToDisk.h"
#include "store/files/PathLookup.h"
#include "store/files/RegularFile.h"

namespace korv {

CStepEffects::Held& CStepEffects::HeldAt(const std::string& path) { return files_[ResolvePathCase(path)]; }

std::vector<StepEffect>& CStepEffects::FolderOf(const std::string& path) {
  return folders_[ResolvePathCase(ParentFolder(NormaliseSeparators(path)))];
}

void CStepEffects::Named(const std::string& path, const StepEffect& step) { FolderOf(path).push_back(step); }

// Of the opens of one file, the first is kept, with the ranges of all: a write-back that fails
// after it is reported to it, whichever open wrote the bytes. So a file holds one descriptor here,
// however many seconds its force fails.
void CStepEffects::Add(std::vector<WrittenFile>& files, WrittenFile file) {
  if (!file.IsOpen()) return;
  for (WrittenFile& kept : files) {
    if (kept.Identity() == file.Identity()) {
      kept.Ranges().Add(file.Ranges());
      return;
    }
  }
  files.push_back(std::move(file));
}

void CStepEffects::Changed(WrittenFile file, bool made, const StepEffect& step) {
  const std::string path = file.Path();
  Held& held = HeldAt(path);
  Add(held.files, std::move(file));
  held.steps.push_back(step);
  if (made) FolderOf(path).push_back(step);
}

// A file that nothing was handed over for is opened now, only to be forced: gone (its reader took
// it) or something else in its place, it holds nothing of the step's to force.
void CStepEffects::Changed(const std::string& path, ByteRange where, bool made, const StepEffect& step) {
  Held& held = HeldAt(path);
  if (held.files.empty()) {
    const RegularOpen opened = OpenRegularFile(ResolvePathCase(path), O_RDONLY);
    if (opened.Opened()) held.files.emplace_back(ResolvePathCase(path), opened.fd, ByteRanges());
  }
  if (!held.files.empty()) held.files.back().Ranges().Add(where);
  held.steps.push_back(step);
  if (made) FolderOf(path).push_back(step);
}

void CStepEffects::Keep(WrittenFile file) {
  const std::string path = file.Path();
  Add(HeldAt(path).files, std::move(file));
}

// What failed forces of the file at path may have lost, written again and forced; true when
// nothing of it is left.
bool CStepEffects::WriteAgain(const std::string& path) {
  auto waiting = writeAgain_.find(path);
  if (waiting == writeAgain_.end()) return true;
  std::vector<WrittenFile>& files = waiting->second;
  while (!files.empty()) {
    if (!WriteRangesAgain(files.front()) || !ForceFileData(files.front().Fd())) return false;
    files.erase(files.begin());
  }
  writeAgain_.erase(waiting);
  return true;
}

// A file is forced only once what a failed force of it lost has been written again: a force before
// would answer that all is well and keep nothing of it.
std::vector<LostEffects> CStepEffects::ForceFiles() {
  std::set<std::string> paths;
  for (const auto& [path, held] : files_) paths.insert(path);
  for (const auto& [path, files] : writeAgain_) paths.insert(path);
  std::map<std::string, Held> changed = std::exchange(files_, {});
  std::vector<LostEffects> lost;
  for (const std::string& path : paths) {
    Held held = std::move(changed[path]);
    bool forced = WriteAgain(path);
    for (std::size_t i = 0; forced && i < held.files.size(); ++i) forced = ForceFileData(held.files[i].Fd());
    if (forced) continue;
    for (WrittenFile& file : held.files) Add(writeAgain_[path], std::move(file));
    lost.push_back({path, std::move(held.steps)});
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
    if (waiting.count(folder) == 0 && (ForceFolder(folder) || !IsFolderPathCase(folder))) continue;
    lost.push_back({folder, std::move(steps)});
  }
  return lost;
}

}  // namespace korv
