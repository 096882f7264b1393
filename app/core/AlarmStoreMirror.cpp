#include "app/core/AlarmStoreMirror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/files/FolderUtils.h"
#include "store/files/PathLookup.h"

namespace korv {
namespace {

// An open descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

bool WriteAllAt(int fd, ConstBytes bytes, std::int64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The copy takes the write when it has the length the store had before it: ending where the new
// record begins for an append, the store's own length for a change in place.
bool CopyWasTheStoreBefore(StoreWrite kind, std::int64_t copySize, std::int64_t storeSize, std::int64_t offset,
                           std::size_t length) {
  const std::int64_t end = offset + static_cast<std::int64_t>(length);
  if (offset < 0) return false;
  if (kind == StoreWrite::kAppend) return copySize == offset && end == storeSize;
  return copySize == storeSize && end <= storeSize;
}

bool ApplyInStep(const struct stat& store, const std::string& copyPath, StoreWrite kind, std::int64_t offset,
                 ConstBytes bytes) {
  Descriptor copy(::open(ResolvePathCase(copyPath).c_str(), O_WRONLY | O_CLOEXEC));
  struct stat st {};
  if (copy.Get() < 0 || ::fstat(copy.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!CopyWasTheStoreBefore(kind, st.st_size, store.st_size, offset, bytes.size())) return false;
  if (!WriteAllAt(copy.Get(), bytes, offset)) return false;
  const struct timespec times[2] = {store.st_atim, store.st_mtim};
  ::futimens(copy.Get(), times);
  if (!(st.st_mode & S_IWUSR)) ::fchmod(copy.Get(), (st.st_mode & 07777) | S_IWUSR);
  return ::fstat(copy.Get(), &st) == 0 && st.st_size == store.st_size;
}

}  // namespace

MirrorResult MirrorWholeAlarmStore(const std::string& storePath, const std::string& copyPath) {
  return CopyFileOver(storePath, copyPath) == kCopyDone ? MirrorResult::kWholeCopy : MirrorResult::kFailed;
}

MirrorResult MirrorAlarmStoreWrite(const std::string& storePath, const std::string& copyPath, StoreWrite kind,
                                   std::int64_t offset, ConstBytes bytes) {
  struct stat store {};
  if (::stat(ResolvePathCase(storePath).c_str(), &store) == 0 && ApplyInStep(store, copyPath, kind, offset, bytes)) {
    return MirrorResult::kInStep;
  }
  return MirrorWholeAlarmStore(storePath, copyPath);
}

}  // namespace korv
