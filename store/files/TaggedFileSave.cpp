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

// A copy of a damaged file's bytes under the first free kept name, on disk with its name before
// the file it copies is replaced; the path, or empty when no copy could be made.
std::string KeepCopy(const std::string& folder, const std::string& name, ConstBytes bytes, mode_t permissions) {
  for (int n = 1; n <= kKeptCopyNames; ++n) {
    const std::string kept = NewFilePathCase(folder, n == 1 ? name : name + "." + std::to_string(n));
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

// The new file under a temporary name beside target, begun as a copy of `before` (empty: as an
// empty tagged file) and updated with the items, then put in target's place. Its name changes
// over only once it passes a reader's checks and is on disk; the name change is forced too.
bool WriteInPlaceOf(const std::string& target, ConstBytes before, TaggedItem* items, mode_t permissions) {
  const std::string folder = FolderOf(target);
  RemoveLeftTemporaries(folder);  // those of a save that a kill stopped
  CLinkedNewFile fresh;
  fresh.File().SetCreatePermissions(permissions);
  if (!fresh.Make(folder, kNewFileMode)) return false;
  CSafeStdioFile& file = fresh.File();
  const bool begun = before.empty() ? CTaggedFile::WriteEmptyFile(file) : file.Write(before.data(), before.size());
  const bool whole = begun && WriteTaggedItems(file, items, 1) &&
                     IsValidTaggedFile(ReadWholeFile(file).AllOrNothing()) && file.ForceToDisk();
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
  if (result.damaged) {
    if (options.keepDamagedAs.empty()) return result;
    result.keptAs = KeepCopy(FolderOf(target), options.keepDamagedAs, before, options.permissions);
    if (result.keptAs.empty()) {
      LogLine(target + ": the file is damaged and no copy of it could be kept beside it; nothing was written");
      return result;
    }
    before.clear();  // the new file holds the items alone
  }
  result.written = WriteInPlaceOf(target, before, items, options.permissions);
  if (result.damaged) {
    LogLine(target + ": the file was damaged; it was kept as " + result.keptAs +
            (result.written ? " and a whole new file was written in its place"
                            : ", but the new file could not be written: the damaged file stays in place"));
  }
  return result;
}

}  // namespace korv
