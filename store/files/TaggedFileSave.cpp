#include "store/files/TaggedFileSave.h"

#include <vector>

#include "store/files/ForceToDisk.h"
#include "store/files/LinkedNewFile.h"
#include "store/files/PathLookup.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/WholeFile.h"

namespace korv {
namespace {

constexpr unsigned kUpdateMode = FileMode::modeReadWrite | FileMode::shareDenyNone | FileMode::typeBinary;
constexpr unsigned kNewFileMode = FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary;
constexpr int kKeptCopyNames = 1000;  // name, name.2, ... name.1000

// The folder a file lies in, as a folder to work in.
std::string FolderOf(const std::string& path) {
  const std::string folder = ParentFolder(path);
  return folder.empty() ? "." : folder;
}

void LogLine(const std::string& line) { AppendFileErrorLine(FileErrorStamp() + line + "\r\n"); }

// The file as it was before the save: false when it is there but cannot be opened for writing
// or read whole (a peer's lock outlasted the retries, no permission). A file that is not there
// leaves exists false.
bool ReadFileBefore(const std::string& path, std::vector<std::uint8_t>& bytes, bool& exists, std::string& spelt) {
  CSafeStdioFile old;
  if (!old.Open(path, kUpdateMode)) return old.LastCause() == kCauseFileNotFound;
  WholeFile whole = ReadWholeFile(old);
  if (!whole.Ok()) return false;
  bytes = std::move(whole.bytes);
  exists = true;
  spelt = old.GetFilePath();
  return true;
}

std::string KeptName(const std::string& name, int n) { return n == 1 ? name : name + "." + std::to_string(n); }

// For a file system that makes no links: the copy made under the first free kept name and
// written there (a kill may leave a part of it under that name; the file it copies stays).
std::string KeepCopyUnderFreeName(const std::string& folder, const std::string& name, ConstBytes bytes,
                                  mode_t permissions) {
  for (int n = 1; n <= kKeptCopyNames; ++n) {
    const std::string kept = NewFilePathCase(folder, KeptName(name, n));
    CSafeStdioFile copy;
    copy.SetCreatePermissions(permissions);
    const CSafeStdioFile::CreateResult made = copy.CreateNew(kept, kNewFileMode);
    if (made == CSafeStdioFile::CreateResult::kExists) continue;
    if (made == CSafeStdioFile::CreateResult::kFailed) return {};
    const bool whole = (bytes.empty() || copy.Write(bytes.data(), bytes.size())) && copy.ForceToDisk();
    copy.Close();
    if (whole && ForceFolderOf(kept)) return kept;
    FileCalls().unlink(kept.c_str());
    return {};
  }
  return {};
}

// A copy of a damaged file's bytes under the first free of the kept names, on disk with its name
// before the file it copies is replaced; it appears under that name whole, even after a kill.
// The path, or empty when no copy could be made.
std::string KeepCopy(const std::string& folder, const std::string& name, ConstBytes bytes, mode_t permissions) {
  CLinkedNewFile copy;
  copy.File().SetCreatePermissions(permissions);
  if (!copy.Make(folder, kNewFileMode)) return {};
  if (!(bytes.empty() || copy.File().Write(bytes.data(), bytes.size())) || !copy.File().ForceToDisk()) return {};
  for (int n = 1; n <= kKeptCopyNames; ++n) {
    switch (copy.LinkAs(KeptName(name, n))) {
      case CSafeStdioFile::CreateResult::kExists: continue;
      case CSafeStdioFile::CreateResult::kCreated: return ForceFolderOf(copy.Path()) ? copy.Path() : std::string();
      case CSafeStdioFile::CreateResult::kFailed:
        return copy.Unlinkable() ? KeepCopyUnderFreeName(folder, name, bytes, permissions) : std::string();
    }
  }
  return {};
}

// The new file's bytes under a temporary name beside target, then put in target's place. Its
// name changes over only once it is whole on disk; the name change is forced too.
bool WriteInPlaceOf(const std::string& target, ConstBytes bytes, mode_t permissions) {
  const std::string folder = FolderOf(target);
  RemoveLeftTemporaries(folder);  // those of a save that a kill stopped
  CLinkedNewFile fresh;
  fresh.File().SetCreatePermissions(permissions);
  if (!fresh.Make(folder, kNewFileMode)) return false;
  const bool whole = fresh.File().Write(bytes.data(), bytes.size()) && fresh.File().ForceToDisk();
  return whole && fresh.ReplaceFile(target) && ForceFolderOf(target);
}

}  // namespace

TaggedSaveResult SaveTaggedFileWhole(const std::string& path, TaggedItem* items, const TaggedSaveOptions& options) {
  TaggedSaveResult result;
  std::vector<std::uint8_t> before;
  bool exists = false;
  std::string target = path;
  if (!ReadFileBefore(path, before, exists, target)) return result;
  result.damaged = exists && !IsValidTaggedFile(before);
  if (result.damaged && options.keepDamagedAs.empty()) return result;
  // A missing or damaged file is replaced by one created empty and written item after item.
  std::vector<std::uint8_t> after = exists && !result.damaged ? before : EmptyTaggedFile();
  if (!ApplyTaggedItems(after, items, 1)) return result;
  if (result.damaged) {
    result.keptAs = KeepCopy(FolderOf(target), options.keepDamagedAs, before, options.permissions);
    if (result.keptAs.empty()) {
      LogLine(target + ": the file is damaged and no copy of it could be kept beside it; nothing was written");
      return result;
    }
  }
  result.written = WriteInPlaceOf(target, after, options.permissions);
  if (result.damaged) {
    LogLine(target + ": the file was damaged; it was kept as " + result.keptAs +
            (result.written ? " and a whole new file was written in its place"
                            : ", but the new file could not be written: the damaged file stays in place"));
  }
  return result;
}

}  // namespace korv
