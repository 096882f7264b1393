#pragma once
// A disk whose forces and writes may fail, for the file layer's calls. Armed, the nth force from
// then of a file whose path holds a given text answers EIO. What that force was to keep (the
// file's bytes written since its last force that worked) is then lost, as the system loses it:
// the pages are taken as written and never written again, and a later force of the file, on any
// descriptor, answers that all is well. Those bytes reach the disk only when written again.
// LoseWhatFailed then plays the power cut: each file gets back, where its lost bytes lie, what the
// disk holds. Armed for a write (write, pwrite) or a cut (ftruncate) instead, the nth such call of
// the file answers EIO or ENOSPC and changes nothing; it may be one the test's first thread makes,
// or one another thread makes (the mail thread's).
//
// It notes a force that worked while a file still held lost bytes (that force kept nothing of
// them), each write to one file while another held lost bytes, and counts every force asked of
// it (fdatasync and fsync, of files and folders). A hook may watch each force of a file before it
// is made (outside the disk's lock: it may let another thread go on).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "store/files/ReadAt.h"
#include "store/files/SafeStdioFile.h"

namespace korv::test {

// Byte ranges [first, end) of a file, kept apart and in order.
class ByteRanges {
 public:
  bool Empty() const { return ranges_.empty(); }
  void Add(off_t first, off_t end) {
    if (first >= end) return;
    Remove(first, end);
    ranges_[first] = end;
    Join();
  }
  void Remove(off_t first, off_t end) {
    std::map<off_t, off_t> kept;
    for (auto [a, b] : ranges_) {
      if (b <= first || a >= end) {
        kept[a] = b;
        continue;
      }
      if (a < first) kept[a] = first;
      if (b > end) kept[end] = b;
    }
    ranges_ = std::move(kept);
  }
  void AddAll(const ByteRanges& other) {
    for (auto [a, b] : other.ranges_) Add(a, b);
  }
  const std::map<off_t, off_t>& Ranges() const { return ranges_; }

 private:
  void Join() {
    std::map<off_t, off_t> joined;
    for (auto [a, b] : ranges_) {
      if (!joined.empty() && std::prev(joined.end())->second >= a) {
        std::prev(joined.end())->second = std::max(std::prev(joined.end())->second, b);
      } else {
        joined[a] = b;
      }
    }
    ranges_ = std::move(joined);
  }
  std::map<off_t, off_t> ranges_;
};

class FailingForces {
 public:
  // Installs itself in the process's default file environment until destroyed.
  FailingForces() : saved_(FileCalls()) { Install(FileCalls()); }
  ~FailingForces() { FileCalls() = saved_; }
  FailingForces(const FailingForces&) = delete;
  FailingForces& operator=(const FailingForces&) = delete;

  enum class Call { kForce, kWrite, kCut };
  enum class Thread { kAny, kFirst, kOther };
  // The nth call from now (a force, a write or a cut) of a file whose path holds part fails, once:
  // a write or a cut with error (EIO or ENOSPC), of the threads given.
  void Arm(std::string part, int nth = 1, Call call = Call::kForce, int error = EIO, Thread thread = Thread::kAny) {
    std::lock_guard lock(mutex_);
    part_ = std::move(part);
    left_ = nth;
    call_ = call;
    error_ = error;
    thread_ = thread;
  }
  // Sees the path of each file about to be forced.
  void WatchForces(std::function<void(const std::string& path)> watch) {
    std::lock_guard lock(mutex_);
    watch_ = std::move(watch);
  }
  bool Failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
  }
  int Forces() const {
    std::lock_guard lock(mutex_);
    return forces_;
  }
  // The files forced while bytes a failed force lost were not written again.
  std::vector<std::string> ForcedWithLostBytes() const {
    std::lock_guard lock(mutex_);
    return forcedWithLostBytes_;
  }
  // Each file (its path) written while another (the first) held lost bytes.
  std::set<std::pair<std::string, std::string>> WrittenWhileLost() const {
    std::lock_guard lock(mutex_);
    return writtenWhileLost_;
  }
  // The power goes: where a file's bytes were lost, it holds what the disk holds.
  void LoseWhatFailed() {
    std::lock_guard lock(mutex_);
    for (auto& [id, known] : files_) {
      if (known.lost.Empty()) continue;
      const int fd = ::open(known.path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) continue;
      for (auto [first, end] : known.lost.Ranges()) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end - first), 0);
        for (off_t at = first; at < end && at < static_cast<off_t>(known.onDisk.size()); ++at) {
          bytes[static_cast<std::size_t>(at - first)] = known.onDisk[static_cast<std::size_t>(at)];
        }
        const off_t size = ::lseek(fd, 0, SEEK_END);
        const off_t until = std::min(end, size);
        if (until > first) [[maybe_unused]] const ssize_t n = ::pwrite(fd, bytes.data(), static_cast<std::size_t>(until - first), first);
      }
      ::close(fd);
      known.lost = {};
    }
  }

 private:
  using FileId = std::pair<dev_t, ino_t>;
  static constexpr off_t kToTheEnd = std::numeric_limits<off_t>::max();
  struct Known {
    std::string path;
    std::vector<std::uint8_t> onDisk;  // as the last force that worked left it
    ByteRanges unforced;               // written since
    ByteRanges lost;                   // written before a force that failed, and not since
  };

  static std::vector<std::uint8_t> Bytes(int fd) {
    const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (own < 0) return {};
    struct stat st {};
    std::vector<std::uint8_t> bytes;
    if (::fstat(own, &st) == 0) {
      bytes.resize(static_cast<std::size_t>(st.st_size));
      bytes.resize(PreadUpTo(own, bytes.data(), bytes.size(), 0));
    }
    ::close(own);
    return bytes;
  }

  // The file of fd, as the disk held it when it was first seen; none for a folder.
  Known* Of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    auto [known, added] = files_.try_emplace(FileId{st.st_dev, st.st_ino});
    if (added) {
      std::error_code error;
      known->second.path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
      known->second.onDisk = Bytes(fd);
    }
    return &known->second;
  }

  void Written(int fd, off_t first, off_t end) {
    Known* known = Of(fd);
    if (!known) return;
    known->unforced.Add(first, end);
    known->lost.Remove(first, end);
    for (const auto& [id, other] : files_) {
      if (&other != known && !other.lost.Empty()) writtenWhileLost_.insert({other.path, known->path});
    }
  }

  static off_t WriteOffset(int fd) {
    struct stat st {};
    if ((::fcntl(fd, F_GETFL) & O_APPEND) && ::fstat(fd, &st) == 0) return st.st_size;
    return ::lseek(fd, 0, SEEK_CUR);
  }

  // The call fails now: it is the armed one's nth of its file, on a thread it may come from.
  bool FailsNow(Call call, int fd) {
    if (left_ <= 0 || call != call_) return false;
    if (thread_ != Thread::kAny && (std::this_thread::get_id() == first_) != (thread_ == Thread::kFirst)) return false;
    const Known* known = Of(fd);
    if (!known || known->path.find(part_) == std::string::npos || --left_ != 0) return false;
    failed_ = true;
    return true;
  }

  int Force(const std::function<int(int)>& force, int fd) {
    ++forces_;
    Known* known = Of(fd);
    if (!known) return force(fd);
    if (FailsNow(Call::kForce, fd)) {
      known->lost.AddAll(known->unforced);
      known->unforced = {};
      errno = EIO;
      return -1;
    }
    const int result = force(fd);
    if (result != 0) return result;
    if (!known->lost.Empty()) forcedWithLostBytes_.push_back(known->path);
    std::vector<std::uint8_t> now = Bytes(fd);
    for (auto [first, end] : known->lost.Ranges()) {
      for (off_t at = first; at < end && at < static_cast<off_t>(now.size()); ++at) {
        const auto i = static_cast<std::size_t>(at);
        now[i] = i < known->onDisk.size() ? known->onDisk[i] : 0;
      }
    }
    known->onDisk = std::move(now);
    known->unforced = {};
    return result;
  }

  // The watch, outside the lock, with the path of the file about to be forced.
  void Watch(int fd) {
    std::function<void(const std::string&)> watch;
    std::string path;
    {
      std::lock_guard lock(mutex_);
      const Known* known = Of(fd);
      if (!watch_ || !known) return;
      watch = watch_;
      path = known->path;
    }
    watch(path);
  }

  void Install(FileSystemCalls& calls) {
    calls.write = [this](int fd, const void* data, std::size_t count) -> ssize_t {
      std::lock_guard lock(mutex_);
      if (FailsNow(Call::kWrite, fd)) return Refused();
      const off_t at = WriteOffset(fd);
      Written(fd, at, at + static_cast<off_t>(count));
      return saved_.write(fd, data, count);
    };
    calls.pwrite = [this](int fd, const void* data, std::size_t count, off_t offset) -> ssize_t {
      std::lock_guard lock(mutex_);
      if (FailsNow(Call::kWrite, fd)) return Refused();
      Written(fd, offset, offset + static_cast<off_t>(count));
      return saved_.pwrite(fd, data, count, offset);
    };
    calls.ftruncate = [this](int fd, off_t length) {
      std::lock_guard lock(mutex_);
      if (FailsNow(Call::kCut, fd)) return static_cast<int>(Refused());
      Written(fd, length, kToTheEnd);
      return saved_.ftruncate(fd, length);
    };
    calls.fdatasync = [this](int fd) {
      Watch(fd);
      std::lock_guard lock(mutex_);
      return Force(saved_.fdatasync, fd);
    };
    calls.fsync = [this](int fd) {
      Watch(fd);
      std::lock_guard lock(mutex_);
      return Force(saved_.fsync, fd);
    };
  }

  ssize_t Refused() const {
    errno = error_;
    return -1;
  }

  FileSystemCalls saved_;
  mutable std::mutex mutex_;
  std::map<FileId, Known> files_;
  std::string part_;
  int left_ = 0;
  Call call_ = Call::kForce;
  int error_ = EIO;
  Thread thread_ = Thread::kAny;
  std::thread::id first_ = std::this_thread::get_id();
  std::function<void(const std::string&)> watch_;
  bool failed_ = false;
  int forces_ = 0;
  std::vector<std::string> forcedWithLostBytes_;
  std::set<std::pair<std::string, std::string>> writtenWhileLost_;
};

}  // namespace korv::test
