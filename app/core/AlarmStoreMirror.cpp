#include "app/core/AlarmStoreMirror.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/core/CrashPoint.h"
#include "store/files/ForceToDisk.h"
#include "store/files/LeftFiles.h"
#include "store/files/PathLookup.h"
#include "store/files/ReadAt.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/UniqueTag.h"

namespace korv {
namespace {

constexpr std::size_t kCopyChunk = 1 << 20;
constexpr const char* kPartCopySuffix = ".new";  // a whole copy while it is being written

// The copy takes the write when it has the length the store had before it: ending where the new
// record begins for an append, the store's own length for a change in place.
bool CopyWasTheStoreBefore(StoreWrite kind, std::int64_t copySize, std::int64_t storeSize, std::int64_t offset,
                           std::size_t length) {
  const std::int64_t end = offset + static_cast<std::int64_t>(length);
  if (offset < 0) return false;
  if (kind == StoreWrite::kAppend) return copySize == offset && end == storeSize;
  return copySize == storeSize && end <= storeSize;
}

// The copy ends with the store's times and stays writable for the next change.
void TakeStoreTimes(int copyFd, const struct stat& store) {
  const struct timespec times[2] = {store.st_atim, store.st_mtim};
  ::futimens(copyFd, times);
}

// A change in place finds in the copy the bytes it replaced in the store: a copy that missed an
// earlier change of this record is not changed in step.
bool CopyHolds(const CSafeStdioFile& copy, std::int64_t offset, ConstBytes before) {
  if (before.empty()) return true;
  std::vector<std::uint8_t> held(before.size());
  return PreadExactly(copy.Fd(), held.data(), held.size(), offset) && std::equal(held.begin(), held.end(), before.begin());
}

bool ApplyInStep(const struct stat& store, const std::string& copyPath, StoreWrite kind, std::int64_t offset,
                 ConstBytes bytes, ConstBytes before) {
  CSafeStdioFile copy;
  if (!copy.TryOpen(copyPath, FileMode::modeReadWrite | FileMode::shareDenyNone | FileMode::typeBinary)) return false;
  struct stat st {};
  if (::fstat(copy.Fd(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!CopyWasTheStoreBefore(kind, st.st_size, store.st_size, offset, bytes.size())) return false;
  if (kind == StoreWrite::kInPlace && !CopyHolds(copy, offset, before)) return false;
  // One write at the offset; an append cut short is cut off again, so the copy stays the store
  // as it was before and a whole copy follows.
  if (!copy.WriteWholeAt(offset, bytes.data(), bytes.size())) return false;
  TakeStoreTimes(copy.Fd(), store);
  return ::fstat(copy.Fd(), &st) == 0 && st.st_size == store.st_size;
}

// The whole store into part, one chunk after the other; false when any read or write fails.
bool WriteWholeStore(int storeFd, const struct stat& store, CSafeStdioFile& part) {
  std::vector<std::uint8_t> chunk(kCopyChunk);
  for (std::int64_t at = 0; at < store.st_size; at += static_cast<std::int64_t>(kCopyChunk)) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(store.st_size - at, kCopyChunk));
    if (!PreadExactly(storeFd, chunk.data(), count, at) || !part.WriteWholeAt(at, chunk.data(), count)) return false;
  }
  return true;
}

// The copy holds exactly the store's size bytes, compared one chunk after the other.
bool SameBytes(int storeFd, std::int64_t size, const std::string& copyPath) {
  CSafeStdioFile copy;
  if (!copy.TryOpen(copyPath, FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary)) return false;
  struct stat st {};
  if (::fstat(copy.Fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size) return false;
  std::vector<std::uint8_t> a(kCopyChunk);
  std::vector<std::uint8_t> b(kCopyChunk);
  for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(kCopyChunk)) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(size - at, kCopyChunk));
    if (!PreadExactly(storeFd, a.data(), count, at) || !PreadExactly(copy.Fd(), b.data(), count, at) ||
        !std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), b.begin())) {
      return false;
    }
  }
  return true;
}

}  // namespace

MirrorResult MirrorWholeAlarmStore(int storeFd, const std::string& copyPath) {
  struct stat store {};
  if (storeFd < 0 || ::fstat(storeFd, &store) != 0 || !S_ISREG(store.st_mode)) return MirrorResult::kFailed;
  const std::string real = ResolvePathCase(copyPath);
  // This call's own part copy: two instances copying at once never write into, rename or remove
  // each other's.
  const std::string partPath = real + "." + UniqueTag() + kPartCopySuffix;
  CSafeStdioFile part;
  part.SetCreatePermissions((store.st_mode & 0666) | S_IWUSR);
  if (part.CreateNew(partPath, FileMode::modeWrite | FileMode::shareExclusive | FileMode::typeBinary) !=
      CSafeStdioFile::CreateResult::kCreated) {
    return MirrorResult::kFailed;
  }
  bool done = WriteWholeStore(storeFd, store, part);
  CrashPoint("store-copy-written");
  if (done) TakeStoreTimes(part.Fd(), store);
  // The whole copy is on disk before its name changes: a power cut after the rename must not
  // leave the copy's name on a file that is only partly there.
  done = done && part.ForceToDisk();
  // Renamed, or removed, while its lock is still held: a start meanwhile never takes it for a
  // part copy that a kill left.
  const bool renamed = done && FileCalls().rename(partPath.c_str(), real.c_str()) == 0;
  if (!renamed) FileCalls().unlink(partPath.c_str());
  part.Close();
  // Forced after the rename: the copy is the new one from here on, for a power cut too.
  return renamed && ForceFolderOf(real) ? MirrorResult::kWholeCopy : MirrorResult::kFailed;
}

MirrorResult MirrorAlarmStoreWrite(int storeFd, const std::string& copyPath, StoreWrite kind, std::int64_t offset,
                                   ConstBytes bytes, ConstBytes before) {
  struct stat store {};
  if (storeFd >= 0 && ::fstat(storeFd, &store) == 0 && ApplyInStep(store, copyPath, kind, offset, bytes, before)) {
    return MirrorResult::kInStep;
  }
  return MirrorWholeAlarmStore(storeFd, copyPath);
}

MirrorResult MirrorAlarmStoreWrite(const std::string& storePath, const std::string& copyPath, StoreWrite kind,
                                   std::int64_t offset, ConstBytes bytes, ConstBytes before) {
  CSafeStdioFile store;
  if (!store.TryOpen(storePath, FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary)) {
    return MirrorResult::kFailed;
  }
  return MirrorAlarmStoreWrite(store.Fd(), copyPath, kind, offset, bytes, before);
}

MirrorResult MirrorWholeAlarmStore(const std::string& storePath, const std::string& copyPath) {
  CSafeStdioFile store;
  if (!store.TryOpen(storePath, FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary)) {
    return MirrorResult::kFailed;
  }
  return MirrorWholeAlarmStore(store.Fd(), copyPath);
}

namespace {

// "<copy's name>.<tag>.new", the copy's name in any case (each instance spells it as it finds it).
bool IsPartCopyOf(std::string_view copyName, std::string_view name) {
  const std::string_view suffix = kPartCopySuffix;
  if (name.size() <= copyName.size() + 1 + suffix.size() || !name.ends_with(suffix) ||
      name[copyName.size()] != '.' || !EqualsNoCase(name.substr(0, copyName.size()), copyName)) {
    return false;
  }
  return IsUniqueTag(name.substr(copyName.size() + 1, name.size() - copyName.size() - 1 - suffix.size()));
}

}  // namespace

int RemoveLeftPartCopies(const std::string& copyPath) {
  const std::string normal = NormaliseSeparators(copyPath);
  const std::string copyName = std::filesystem::path(normal).filename().string();
  return RemoveLeftFiles(ParentFolder(normal),
                         [&copyName](std::string_view name) { return IsPartCopyOf(copyName, name); });
}

MirrorResult MakeCopyEqualStore(const std::string& storePath, const std::string& copyPath) {
  CSafeStdioFile store;
  // Held shared: writers (who hold it exclusively) wait until the comparison and the copy end.
  if (!store.TryOpen(storePath, FileMode::modeRead | FileMode::shareDenyWrite | FileMode::typeBinary)) {
    return store.LastCause() == kCauseFileNotFound ? MirrorResult::kInStep : MirrorResult::kFailed;
  }
  struct stat st {};
  if (::fstat(store.Fd(), &st) != 0) return MirrorResult::kFailed;
  return SameBytes(store.Fd(), st.st_size, ResolvePathCase(copyPath)) ? MirrorResult::kInStep
                                                                        : MirrorWholeAlarmStore(store.Fd(), copyPath);
}

}  // namespace korv
