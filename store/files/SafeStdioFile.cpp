#include "store/files/SafeStdioFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <utility>

#include "store/files/ForceToDisk.h"
#include "store/files/PathLookup.h"
#include "store/files/ReadAt.h"
#include "store/files/RegularFile.h"
#include "store/text/LogText.h"

namespace korv {

namespace {

constexpr int kMaxTries = 60;
constexpr int kBadPathTries = 6;
constexpr std::chrono::milliseconds kRetryPause{500};
constexpr std::size_t kReadAhead = 64 * 1024;
constexpr int kQuickTries = 4;
constexpr std::chrono::milliseconds kQuickPause{1};

std::string OwnModulePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int AccessFlags(unsigned flags) {
  if (flags & FileMode::modeReadWrite) return O_RDWR;
  if (flags & FileMode::modeWrite) return O_WRONLY;
  return O_RDONLY;
}

bool Writes(unsigned flags) { return AccessFlags(flags) != O_RDONLY; }

// An open that may change or make a file does not follow a link in the file's own place.
int LinkFlags(unsigned flags) { return Writes(flags) || (flags & FileMode::modeCreate) ? O_NOFOLLOW : 0; }

bool IsSymbolicLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Share modes as advisory locks. Deny-none shares with everybody; deny-write by a reader shares
// with other readers; everything else (exclusive, deny-read, deny-write by a writer, and the
// framework's compatibility mode 0, which it treats as exclusive) keeps the file to itself.
int LockKind(unsigned flags) {
  unsigned share = flags & 0x0070;
  if (share == FileMode::shareDenyNone) return LOCK_SH;
  if (share == FileMode::shareDenyWrite && !Writes(flags)) return LOCK_SH;
  return LOCK_EX;
}

// Causes that pass (a peer's lock, a share that is reconnecting) are waited out; the others
// (not found, invalid file, disk full...) end the open at once.
bool Retryable(int cause) {
  switch (cause) {
    case kCauseNone:
    case kCauseBadPath:
    case kCauseGeneric:
    case kCauseTooManyOpenFiles:
    case kCauseAccessDenied:
    case kCauseHardIO:
    case kCauseSharingViolation:
    case kCauseLockViolation:
      return true;
    default:
      return false;
  }
}

// A bad path is given few tries: once it comes while many are left, only six remain in all.
int TriesLeftAfter(int cause, int left) {
  if ((cause == kCauseNone || cause == kCauseBadPath) && left > 10) left = kBadPathTries;
  return left - 1;
}

}  // namespace

int FileCauseFromErrno(int error, bool parentExists) {
  switch (error) {
    case ENOENT: return parentExists ? kCauseFileNotFound : kCauseBadPath;
    case ENOTDIR:
    case ENAMETOOLONG: return kCauseBadPath;
    case EMFILE:
    case ENFILE: return kCauseTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return kCauseAccessDenied;
    case EISDIR: return kCauseInvalidFile;
    case EIO: return kCauseHardIO;
    case EWOULDBLOCK: return kCauseSharingViolation;
    case ENOSPC:
    case EDQUOT: return kCauseDiskFull;
    default: return kCauseGeneric;
  }
}

FileEnvironment& DefaultFileEnvironment() {
  static FileEnvironment env{
      [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); },
      [] { return std::time(nullptr); },
      "FileErrors.txt",
      OwnModulePath(),
      {},
      {},
      {},
  };
  return env;
}

FileSystemCalls& FileCalls() { return DefaultFileEnvironment().calls; }

CSafeStdioFile::CSafeStdioFile() : env_(&DefaultFileEnvironment()) {}
CSafeStdioFile::CSafeStdioFile(FileEnvironment& env) : env_(&env) {}
CSafeStdioFile::~CSafeStdioFile() { Close(); }

bool CSafeStdioFile::Open(const std::string& path, unsigned flags) {
  return OpenWithRetry(path, flags);
}

bool CSafeStdioFile::OpenWithRetry(const std::string& path, unsigned flags) {
  Close();
  attempts_ = 0;
  int left = kMaxTries;
  while (left > 0) {
    ++attempts_;
    if (OpenOnce(path, flags)) return true;
    if (!Retryable(lastCause_)) break;
    if (env_->sleep) env_->sleep(kRetryPause);
    else std::this_thread::sleep_for(kRetryPause);
    left = TriesLeftAfter(lastCause_, left);
  }
  if (lastCause_ != kCauseFileNotFound) LogFailure(path);
  return false;
}

// The path as opened: a name spelt as on disk costs the open alone (an open that would make the
// file first looks for it, so that a file spelt otherwise is opened, not made beside it); an
// exclusive create looks first for the name in any case, so that it fails when the name is taken.
int CSafeStdioFile::OpenPath(const std::string& path, unsigned flags, int oflags, std::string& real) {
  auto openAt = [this](const std::string& p, int how) {
    const RegularOpen opened = OpenRegularFile(env_->calls, p, how, createMode_);
    lastErrno_ = opened.error;
    refusedType_ = opened.refused;
    return opened.fd;
  };
  if (flags & FileMode::pathAsGiven) {
    real = path;
    return openAt(real, oflags);
  }
  if (oflags & O_EXCL) {
    const std::string normal = SpeltPath(path);
    const std::size_t slash = normal.rfind('/');
    real = slash == std::string::npos ? NewFilePathCase("", normal)
                                      : NewFilePathCase(ParentFolder(normal), normal.substr(slash + 1));
    return openAt(real, oflags);
  }
  int fd = -1;
  UsePathCase(path, [&](const std::string& p) { return (fd = openAt(p, oflags & ~O_CREAT)) >= 0; }, &real);
  if (fd < 0 && refusedType_ == 0 && (oflags & O_CREAT)) fd = openAt(real, oflags);
  return fd;
}

bool CSafeStdioFile::OpenOnce(const std::string& path, unsigned flags, int extraOpenFlags) {
  int oflags = AccessFlags(flags) | LinkFlags(flags) | O_CLOEXEC | extraOpenFlags;
  // Never O_TRUNC here: the file may be held by a peer, whose lock is only known after the open.
  if (flags & FileMode::modeCreate) oflags |= O_CREAT;
  std::string real;
  refusedType_ = 0;
  int fd = OpenPath(path, flags, oflags, real);
  refusedLink_ = false;
  if (fd < 0 && refusedType_ != 0) {
    // Whatever stands there stays there: refused at once, never retried.
    LogNotARegularFile(real, refusedType_, *env_);
    lastCause_ = kCauseInvalidFile;
    return false;
  }
  if (fd < 0) {
    refusedLink_ = lastErrno_ == ELOOP && (oflags & O_NOFOLLOW) && IsSymbolicLink(real);
    lastCause_ = refusedLink_ ? kCauseInvalidFile : FileCauseFromErrno(lastErrno_, FolderExists(ParentFolder(real)));
    return false;
  }
  lastCause_ = TakeOpened(fd, flags, (oflags & O_EXCL) != 0);
  if (lastCause_ != kCauseNone) {
    ::close(fd);
    if (oflags & O_EXCL) env_->calls.unlink(real.c_str());  // made by this attempt, of no use to anybody
    return false;
  }
  fd_ = fd;
  flags_ = flags;
  path_ = std::move(real);
  buffer_.clear();
  bufferPos_ = 0;
  return true;
}

// The checks of a regular file just opened: the share mode's lock, the truncation of a create. A
// file this open made is empty already: truncating it would only make the file system write it
// out at its close. The failure's cause, or kCauseNone.
int CSafeStdioFile::TakeOpened(int fd, unsigned flags, bool madeNow) {
  haveOpenStat_ = fstat(fd, &openStat_) == 0;
  if (flock(fd, LockKind(flags) | LOCK_NB) != 0) return FileCauseFromErrno(errno, true);
  bool truncate = (flags & FileMode::modeCreate) && !(flags & FileMode::modeNoTruncate) && !madeNow;
  if (truncate && Writes(flags) && env_->calls.ftruncate(fd, 0) != 0) return FileCauseFromErrno(errno, true);
  return kCauseNone;
}

std::string FileErrorStamp(const FileEnvironment& env) {
  std::time_t now = env.now ? env.now() : std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d ", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return stamp;
}

// The log is a file of the working folder like any other: something else in its place (a FIFO
// would hold every logging thread) leaves the entry unwritten. It is opened with the system's own
// calls: a test's disk that fails or forgets is about the program's files, not its log.
void AppendFileErrorLine(const std::string& line, const FileEnvironment& env) {
  const std::string logPath = ResolvePathCase(env.errorLogPath);
  const RegularOpen log = OpenRegularFile(logPath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW);
  if (!log.Opened()) return;
  const std::string entry = LogEntryText(line);
  ssize_t ignored = ::write(log.fd, entry.data(), entry.size());
  (void)ignored;
  ::close(log.fd);
}

void CSafeStdioFile::LogFailure(const std::string& path) const {
  const std::string& module = env_->modulePath.empty() ? DefaultFileEnvironment().modulePath : env_->modulePath;
  std::string line = FileErrorStamp(*env_) + LogText(module) + ": " + LogText(path) + " (tries:" +
                     std::to_string(attempts_) + " cause:" + std::to_string(lastCause_) + ")\r\n";
  if (refusedLink_) {
    line += FileErrorStamp(*env_) + LogText(path) +
            ": a symbolic link stands in the file's place: not written through\r\n";
  }
  // Appended without retries: a log that cannot be opened is skipped.
  AppendFileErrorLine(line, *env_);
}

bool CSafeStdioFile::TryOpen(const std::string& path, unsigned flags) {
  Close();
  for (attempts_ = 1; attempts_ <= kQuickTries; ++attempts_) {
    if (OpenOnce(path, flags)) return true;
    if (lastCause_ != kCauseSharingViolation) return false;
    if (attempts_ < kQuickTries) std::this_thread::sleep_for(kQuickPause);
  }
  return false;
}

bool CSafeStdioFile::OpenAtOnce(const std::string& path, unsigned flags) {
  Close();
  attempts_ = 1;
  return OpenOnce(path, flags);
}

CSafeStdioFile::CreateResult CSafeStdioFile::CreateNew(const std::string& path, unsigned flags) {
  Close();
  attempts_ = 1;
  if (OpenOnce(path, flags | FileMode::modeCreate, O_EXCL)) return CreateResult::kCreated;
  return lastErrno_ == EEXIST ? CreateResult::kExists : CreateResult::kFailed;
}

bool CSafeStdioFile::LockExclusive(std::chrono::milliseconds limit) {
  if (fd_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kQuickPause);
  }
  return true;
}

void CSafeStdioFile::Close() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  fd_ = -1;
  haveOpenStat_ = false;
  written_ = {};
  buffer_.clear();
  bufferPos_ = 0;
}

WrittenFile CSafeStdioFile::HandOverWritten() {
  if (fd_ < 0) return {};
  // The lock is the open file description's, which the descriptor handed over keeps: it goes now.
  flock(fd_, LOCK_UN);
  WrittenFile file(path_, std::exchange(fd_, -1), std::move(written_));
  Close();
  return file;
}

bool CSafeStdioFile::FillBuffer() {
  if (Buffered() > 0) return true;
  if (fd_ < 0) return false;
  buffer_.resize(kReadAhead);
  bufferPos_ = 0;
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  buffer_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return n > 0;
}

void CSafeStdioFile::DropReadBuffer() {
  if (fd_ >= 0 && Buffered() > 0) lseek(fd_, -static_cast<off_t>(Buffered()), SEEK_CUR);
  buffer_.clear();
  bufferPos_ = 0;
}

std::size_t CSafeStdioFile::Read(void* buffer, std::size_t count) {
  char* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  if (!TextMode()) {
    while (done < count && FillBuffer()) {
      std::size_t n = std::min(count - done, Buffered());
      std::copy_n(buffer_.data() + bufferPos_, n, out + done);
      bufferPos_ += n;
      done += n;
    }
    return done;
  }
  while (done < count && FillBuffer()) {
    char c = buffer_[bufferPos_++];
    if (c == '\r' && FillBuffer() && buffer_[bufferPos_] == '\n') {
      ++bufferPos_;
      c = '\n';
    }
    out[done++] = c;
  }
  return done;
}

ssize_t CSafeStdioFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
  if (fd_ < 0) return -1;
  ssize_t n;
  do {
    n = env_->pread ? env_->pread(fd_, buffer, count, static_cast<off_t>(offset))
                    : ::pread(fd_, buffer, count, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

bool CSafeStdioFile::ReadWholeAt(std::int64_t offset, void* buffer, std::size_t count) const {
  return ReadUpToAt(offset, buffer, count) == count;
}

std::size_t CSafeStdioFile::ReadUpToAt(std::int64_t offset, void* buffer, std::size_t count) const {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ReadAt(offset + static_cast<std::int64_t>(got), out + got, count - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// The environment's read, when it has one of its own, takes one buffer a call.
std::size_t CSafeStdioFile::ReadUpToAt(std::int64_t offset, std::uint8_t* head, std::size_t headCount,
                                       std::uint8_t* tail, std::size_t tailCount) const {
  if (fd_ < 0) return 0;
  if (!env_->pread) return PreadUpTo(fd_, head, headCount, tail, tailCount, offset);
  const std::size_t inHead = ReadUpToAt(offset, head, headCount);
  if (inHead < headCount) return inHead;
  return inHead + ReadUpToAt(offset + static_cast<std::int64_t>(headCount), tail, tailCount);
}

bool CSafeStdioFile::ReadString(std::string& line) {
  line.clear();
  bool any = false;
  while (FillBuffer()) {
    any = true;
    const char* start = buffer_.data() + bufferPos_;
    const char* end = buffer_.data() + buffer_.size();
    const char* lf = std::find(start, end, '\n');
    line.append(start, lf);
    bufferPos_ += static_cast<std::size_t>(lf - start);
    if (lf != end) {
      ++bufferPos_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }
  return any;
}

bool CSafeStdioFile::WriteRaw(const char* data, std::size_t count) {
  if (fd_ < 0) return false;
  DropReadBuffer();
  off_t at = lseek(fd_, 0, SEEK_CUR);
  while (count > 0) {
    ssize_t n = SystemWrite(data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (at >= 0) written_.Add(at, at + n);
    at = at >= 0 ? at + n : at;
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

ssize_t CSafeStdioFile::SystemWrite(const void* data, std::size_t count) const {
  return env_->calls.write(fd_, data, count);
}

bool CSafeStdioFile::WriteWholeAt(std::int64_t offset, const void* buffer, std::size_t count, std::int64_t length) {
  if (fd_ < 0 || count == 0) return false;
  const std::int64_t oldLength = length >= 0 ? length : GetLength();
  if (oldLength < 0 || Seek(offset, SEEK_SET) != offset) return false;
  ssize_t n;
  do {
    n = SystemWrite(buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n > 0) written_.Add(offset, offset + n);
  if (n == static_cast<ssize_t>(count)) return true;
  // A part of a record would be misread by everybody after it: it goes.
  if (GetLength() > oldLength && env_->calls.ftruncate(fd_, oldLength) != 0) {
    AppendFileErrorLine(FileErrorStamp(*env_) + LogText(path_) + ": a part record could not be cut off at " +
                            std::to_string(oldLength) + "\r\n",
                        *env_);
  }
  return false;
}

namespace {

std::string WithCrLf(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}

}  // namespace

std::string TextModeLineBytes(std::string_view text) {
  const bool crLfEnd = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
  if (crLfEnd) text.remove_suffix(2);
  return WithCrLf(text) + (crLfEnd ? "\r\n" : "");
}

bool CSafeStdioFile::Write(const void* buffer, std::size_t count) {
  const char* data = static_cast<const char*>(buffer);
  if (!TextMode()) return WriteRaw(data, count);
  const std::string text = WithCrLf(std::string_view(data, count));
  return WriteRaw(text.data(), text.size());
}

bool CSafeStdioFile::WriteString(std::string_view text) { return Write(text.data(), text.size()); }

bool CSafeStdioFile::WriteLine(std::string_view text) {
  if (text.empty()) return true;
  if (TextMode()) {
    const std::string bytes = TextModeLineBytes(text);
    return WriteRaw(bytes.data(), bytes.size());
  }
  if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") {
    std::string copy(text.substr(0, text.size() - 2));
    copy.push_back('\n');
    return WriteString(copy);
  }
  return WriteString(text);
}

std::int64_t CSafeStdioFile::Seek(std::int64_t offset, int whence) {
  if (fd_ < 0) return -1;
  if (whence == SEEK_CUR) offset -= static_cast<std::int64_t>(Buffered());
  buffer_.clear();
  bufferPos_ = 0;
  return lseek(fd_, offset, whence);
}

std::int64_t CSafeStdioFile::GetPosition() const {
  if (fd_ < 0) return -1;
  off_t pos = lseek(fd_, 0, SEEK_CUR);
  return pos < 0 ? -1 : pos - static_cast<std::int64_t>(Buffered());
}

std::int64_t CSafeStdioFile::GetLength() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool CSafeStdioFile::SetLength(std::int64_t length) {
  if (fd_ < 0) return false;
  DropReadBuffer();
  return env_->calls.ftruncate(fd_, length) == 0;
}

bool CSafeStdioFile::Flush() {
  DropReadBuffer();
  return fd_ >= 0;
}

bool CSafeStdioFile::ForceToDisk() { return ForceFileData(fd_, *env_); }

}  // namespace korv
