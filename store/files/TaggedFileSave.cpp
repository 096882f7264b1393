#include "store/files/TaggedFileSave.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <vector>

#include "store/files/ForceToDisk.h"
#include "store/files/LinkedNewFile.h"
#include "store/files/PathLookup.h"
#include "store/files/PathParts.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/TaggedFileUpdate.h"

namespace korv {
namespace {

constexpr unsigned kNewFileMode = FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary;
constexpr int kKeptCopyNames = 1000;  // name, name.2, ... name.1000
constexpr mode_t kGroupAndOthers = 077;
constexpr int kMakeTries = 3;  // a sibling that makes the file while this save makes it too

// The folder a file lies in, as a folder to work in.
std::string FolderOf(const std::string& path) {
  const std::string folder = ParentFolder(path);
  return folder.empty() ? "." : folder;
}

void LogLine(const std::string& line) { AppendFileErrorLine(FileErrorStamp() + line + "\r\n"); }

// What a file made in the old one's place takes of it: its mode (without group and other access
// for a file of secrets) and its owner.
struct Ownership {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

bool OwnershipOf(const CSafeStdioFile& file, bool ownerOnly, Ownership& ownership) {
  struct stat st {};
  if (::fstat(file.Fd(), &st) != 0) return false;
  ownership = {static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
  if (ownerOnly) ownership.mode &= ~kGroupAndOthers;
  return true;
}

// A new file in the old one's place would not be what the old one is: other names link to the
// old one (they would keep the damaged file), or an access control list gives others rights to
// it (a new file would not give them).
bool OnlyTheOldFileIsItself(const CSafeStdioFile& file) {
  struct stat st {};
  return ::fstat(file.Fd(), &st) != 0 || st.st_nlink > 1 ||
         ::fgetxattr(file.Fd(), "system.posix_acl_access", nullptr, 0) > 0;
}

// A file this program made takes the old one's owner and mode; false when the owner cannot be
// given (the mode is given all the same). The owner first: a change of owner may clear mode bits.
bool GiveOwnership(const CSafeStdioFile& file, const Ownership& ownership) {
  const bool owner = FileCalls().fchown(file.Fd(), ownership.owner, ownership.group) == 0;
  return FileCalls().fchmod(file.Fd(), ownership.mode) == 0 && owner;
}

// A file of secrets loses group and other access before anything is written into it.
bool NarrowToOwner(const CSafeStdioFile& file) {
  struct stat st {};
  if (::fstat(file.Fd(), &st) != 0) return false;
  const auto mode = static_cast<mode_t>(st.st_mode & 07777);
  return (mode & kGroupAndOthers) == 0 || FileCalls().fchmod(file.Fd(), mode & ~kGroupAndOthers) == 0;
}

// The folder lets files in it be written but makes no new ones (no write permission on it).
bool RefusesNewFiles(int error) { return error == EACCES || error == EPERM; }

std::string KeptName(const std::string& name, int n) { return n == 1 ? name : name + "." + std::to_string(n); }

// For a file system that makes no links: the copy made under the first free kept name and
// written there (a kill may leave a part of it under that name; the file it copies stays).
std::string KeepCopyUnderFreeName(const std::string& folder, const std::string& name, ConstBytes bytes,
                                  const Ownership& ownership) {
  for (int n = 1; n <= kKeptCopyNames; ++n) {
    const std::string kept = NewFilePathCase(folder, KeptName(name, n));
    CSafeStdioFile copy;
    copy.SetCreatePermissions(ownership.mode);
    const CSafeStdioFile::CreateResult made = copy.CreateNew(kept, kNewFileMode);
    if (made == CSafeStdioFile::CreateResult::kExists) continue;
    if (made == CSafeStdioFile::CreateResult::kFailed) return {};
    GiveOwnership(copy, ownership);  // where the owner cannot be given, the copy stays this program's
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
std::string KeepCopy(const std::string& folder, const std::string& name, ConstBytes bytes, const Ownership& ownership) {
  CLinkedNewFile copy;
  copy.File().SetCreatePermissions(ownership.mode);
  if (!copy.Make(folder, kNewFileMode)) return {};
  GiveOwnership(copy.File(), ownership);  // where the owner cannot be given, the copy stays this program's
  if (!(bytes.empty() || copy.File().Write(bytes.data(), bytes.size())) || !copy.File().ForceToDisk()) return {};
  for (int n = 1; n <= kKeptCopyNames; ++n) {
    switch (copy.LinkAs(KeptName(name, n))) {
      case CSafeStdioFile::CreateResult::kExists: continue;
      case CSafeStdioFile::CreateResult::kCreated: return ForceFolderOf(copy.Path()) ? copy.Path() : std::string();
      case CSafeStdioFile::CreateResult::kFailed:
        return copy.Unlinkable() ? KeepCopyUnderFreeName(folder, name, bytes, ownership) : std::string();
    }
  }
  return {};
}

// The new file's bytes in the temporary, then put in target's place. Its name changes over only
// once it is whole on disk; the name change is forced too.
bool WriteAndReplace(CLinkedNewFile& fresh, const std::string& target, ConstBytes bytes) {
  const bool whole = fresh.File().Write(bytes.data(), bytes.size()) && fresh.File().ForceToDisk();
  return whole && fresh.ReplaceFile(target) && ForceFolderOf(target);
}

std::string DamagedSaveLine(const std::string& target, const std::string& keptAs, bool written) {
  if (keptAs.empty()) {
    return target + ": the file was damaged; the folder takes no new files, so no copy of it could be kept; " +
           (written ? "a whole new file was written into it" : "a whole new file could not be written into it");
  }
  return target + ": the file was damaged; it was kept as " + keptAs +
         (written ? " and a whole new file was written in its place"
                  : ", but the new file could not be written: the damaged file stays in place");
}

// A damaged file replaced by the bytes after, under the old file's lock from the read to the
// rename (TaggedFileSave.h).
void ReplaceDamaged(CTaggedFileUpdate& update, ConstBytes after, const TaggedSaveOptions& options,
                    TaggedSaveResult& result) {
  const std::string target = update.File().GetFilePath();
  const std::string folder = FolderOf(target);
  Ownership ownership;
  if (!OwnershipOf(update.File(), options.ownerOnly, ownership)) return;
  CLinkedNewFile fresh;
  fresh.File().SetCreatePermissions(ownership.mode);
  const bool made = fresh.Make(folder, kNewFileMode);
  if (!made && !RefusesNewFiles(fresh.File().LastError())) {
    LogLine(target + ": the file is damaged and no new file could be made beside it; nothing was written");
    return;
  }
  if (made) {
    result.keptAs = KeepCopy(folder, options.keepDamagedAs, update.Before(), ownership);
    if (result.keptAs.empty()) {
      LogLine(target + ": the file is damaged and no copy of it could be kept beside it; nothing was written");
      return;
    }
  }
  const bool inPlace = !made || OnlyTheOldFileIsItself(update.File()) || !GiveOwnership(fresh.File(), ownership);
  result.written = inPlace ? update.Write(after, true) : WriteAndReplace(fresh, target, after);
  LogLine(DamagedSaveLine(target, result.keptAs, result.written));
}

// A file where there was none: written whole under a temporary name, forced to disk and only
// then linked under its name, so that it appears whole or not at all. kExists when a sibling
// made the file meanwhile.
CSafeStdioFile::CreateResult MakeWhole(const std::string& path, ConstBytes bytes, mode_t permissions) {
  CSafeStdioFile::CreateResult linked = CSafeStdioFile::CreateResult::kFailed;
  std::string made;
  {
    CLinkedNewFile fresh;
    fresh.File().SetCreatePermissions(permissions);
    if (!fresh.Make(FolderOf(path), kNewFileMode) || !fresh.File().Write(bytes.data(), bytes.size())) return linked;
    linked = fresh.LinkAs(CPathParts::FileNameOf(path));
    made = fresh.Path();
  }  // the temporary goes before the folder is forced: no power cut brings its name back
  const bool lost = linked == CSafeStdioFile::CreateResult::kCreated && !ForceFolderOf(made);
  return lost ? CSafeStdioFile::CreateResult::kFailed : linked;
}

// The items saved into the file held for the update (a whole file in place, a damaged one replaced).
void SaveInto(CTaggedFileUpdate& update, TaggedItem* items, const TaggedSaveOptions& options,
              TaggedSaveResult& result) {
  result.damaged = !IsWholeTaggedFile(update.Before());
  if (result.damaged && options.keepDamagedAs.empty()) return;
  if (options.ownerOnly && !NarrowToOwner(update.File())) {
    LogLine(update.File().GetFilePath() + ": the file could not be made readable by its owner alone");
  }
  // A damaged file is replaced by one created empty and written item after item.
  std::vector<std::uint8_t> after = result.damaged ? EmptyTaggedFile() : update.Before();
  ApplyTaggedItems(after, items, 1);
  if (result.damaged) {
    ReplaceDamaged(update, after, options, result);
    return;
  }
  // The folder too: the name of a file that an earlier save put in place and was stopped before forcing.
  result.written = update.Write(after, true) && ForceFolderOf(update.File().GetFilePath());
}

}  // namespace

TaggedSaveResult SaveTaggedFile(const std::string& path, TaggedItem* items, const TaggedSaveOptions& options) {
  TaggedSaveResult result;
  std::vector<std::uint8_t> fresh = EmptyTaggedFile();
  if (!ApplyTaggedItems(fresh, items, 1)) return result;  // sizes the writer refuses: nothing is written
  RemoveLeftTemporaries(FolderOf(path));  // those of a save that a kill stopped
  for (int attempt = 0; attempt < kMakeTries; ++attempt) {
    CTaggedFileUpdate update;
    if (update.Begin(path, false)) {
      SaveInto(update, items, options, result);
      return result;
    }
    if (!update.Missing()) return result;
    const CSafeStdioFile::CreateResult made = MakeWhole(path, fresh, options.permissions);
    if (made == CSafeStdioFile::CreateResult::kExists) continue;  // a sibling made it meanwhile: it is updated
    result.written = made == CSafeStdioFile::CreateResult::kCreated;
    return result;
  }
  return result;
}

}  // namespace korv
