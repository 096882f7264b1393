#pragma once
// The one file class through which settings, lists, databases, alarms, exchange, request and
// message files are opened. Other suite programs open the same files at the same time, so an
// open that fails for a passing reason (a lock held by a peer, a missing folder on a share that
// is reconnecting) is retried 500 ms apart, and a final failure other than "not found" is logged
// to FileErrors.txt.
//
// Share modes are advisory locks held for the life of the open: "share deny none" takes
// flock(LOCK_SH|LOCK_NB), an exclusive open flock(LOCK_EX|LOCK_NB); a conflict is cause 11.
// An existing suite file is found whatever the case of its name (files come from Windows
// installs), and '\' in a path is read as '/'; a path a person chose is opened as given.
//
// The shared folders can be written by other users: an open that writes or creates never
// follows a symbolic link in the file's own place (a planted link would hand the write to the
// file it points at). Such an open fails at once as an invalid file (cause 6) and is logged.
// Only regular files are opened, without waiting (RegularFile.h): a FIFO, a socket, a folder or
// a device in the file's place fails at once as an invalid file too, logged once while it stands.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "store/files/FileSystemCalls.h"
#include "store/files/WrittenFile.h"

namespace korv {

// Open flags, with the values of the framework the suite was written on.
namespace FileMode {
constexpr unsigned modeRead = 0x0000;
constexpr unsigned modeWrite = 0x0001;
constexpr unsigned modeReadWrite = 0x0002;
constexpr unsigned shareExclusive = 0x0010;
constexpr unsigned shareDenyWrite = 0x0020;
constexpr unsigned shareDenyRead = 0x0030;
constexpr unsigned shareDenyNone = 0x0040;
constexpr unsigned modeCreate = 0x1000;
constexpr unsigned modeNoTruncate = 0x2000;
constexpr unsigned typeText = 0x4000;    // LF is written as CR LF; CR LF reads as a line end
constexpr unsigned typeBinary = 0x8000;
// The path is opened as given: no lookup without regard to case and no '\' read as '/'. For a
// name a person chose (a Save As), which must never open another file of a similar name.
constexpr unsigned pathAsGiven = 0x10000;
}  // namespace FileMode

// Failure causes, numbered as the suite's FileErrors.txt lines carry them.
enum FileCause : int {
  kCauseNone = 0,
  kCauseGeneric = 1,
  kCauseFileNotFound = 2,
  kCauseBadPath = 3,
  kCauseTooManyOpenFiles = 4,
  kCauseAccessDenied = 5,
  kCauseInvalidFile = 6,
  kCauseRemoveCurrentDir = 7,
  kCauseDirectoryFull = 8,
  kCauseBadSeek = 9,
  kCauseHardIO = 10,
  kCauseSharingViolation = 11,
  kCauseLockViolation = 12,
  kCauseDiskFull = 13,
  kCauseEndOfFile = 14,
};

// What the retrying open needs from the world; tests replace the sleeper and the clock so that
// 60 retries take no time.
struct FileEnvironment {
  std::function<void(std::chrono::milliseconds)> sleep;  // default: real sleep
  std::function<std::time_t()> now;                      // default: time(nullptr)
  std::string errorLogPath = "FileErrors.txt";           // relative to the current folder
  std::string modulePath;                                // the program's own path, for the log
  // The positioned read system call; tests put a failing or shrinking file in its place.
  std::function<ssize_t(int fd, void* data, std::size_t count, off_t offset)> pread;
  // The calls that change files and folders or force them to disk; tests put a file system that
  // fills up, or one that loses what was not forced, in their place.
  FileSystemCalls calls;
  // Called as a folder listing (FolderEntries.h) moves past each entry; tests remove the folder
  // there, so that its read fails part-way.
  std::function<void(const std::string& folder)> folderEntryPassed;
};

// The process-wide environment used by every CSafeStdioFile that is not given its own.
FileEnvironment& DefaultFileEnvironment();

// The calls of the process-wide environment, for file code that works on descriptors and paths
// of its own rather than through a CSafeStdioFile.
FileSystemCalls& FileCalls();

class CSafeStdioFile {
 public:
  CSafeStdioFile();
  explicit CSafeStdioFile(FileEnvironment& env);
  virtual ~CSafeStdioFile();
  CSafeStdioFile(const CSafeStdioFile&) = delete;
  CSafeStdioFile& operator=(const CSafeStdioFile&) = delete;

  // Both retry by failure cause (60 tries for lock and access conflicts, 6 for a bad path,
  // one for not found) and log a final failure other than not-found.
  bool Open(const std::string& path, unsigned flags);
  virtual bool OpenWithRetry(const std::string& path, unsigned flags);
  // One attempt and, for a peer's lock, a few more 1 ms apart; nothing is logged. For a step
  // that runs every second and must not hold the program up while a peer holds the file.
  bool TryOpen(const std::string& path, unsigned flags);
  // One attempt only, no pause: for a step that already knows a peer held the file a second ago.
  bool OpenAtOnce(const std::string& path, unsigned flags);
  // A quick try's failure logged as a retrying open logs its final one, for a caller that tries
  // again only while a peer holds the file and takes any other failure as final.
  void LogLastFailure(const std::string& path) const { LogFailure(path); }
  // Makes the file and opens it with flags (a write mode): one attempt, never over a file or
  // link that is there already, nothing logged. The text then goes through this open, so nothing
  // can be put in the file's place between its making and its writing.
  enum class CreateResult { kCreated, kExists, kFailed };
  CreateResult CreateNew(const std::string& path, unsigned flags);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Closes the file for this object, handing over its descriptor without the lock, with the byte
  // ranges written through this open: for a write whose force comes later (WrittenFile.h). Empty
  // when nothing is open.
  WrittenFile HandOverWritten();

  // Takes the file's exclusive lock in place of the shared one, waiting at most the limit for
  // the readers of the moment. Appenders hold it for their scan and their write together, so
  // two of them never pick the same place.
  bool LockExclusive(std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

  // Permission bits for a file that modeCreate makes (default 0644; 0600 for files with secrets).
  void SetCreatePermissions(mode_t mode) { createMode_ = mode; }

  int LastCause() const { return lastCause_; }
  // The errno of the last failed open (0 after one that succeeded).
  int LastError() const { return lastErrno_; }
  // The last attempt met a symbolic link where it was to write.
  bool RefusedLink() const { return refusedLink_; }
  int Attempts() const { return attempts_; }
  const std::string& GetFilePath() const { return path_; }  // the path as actually opened
  int Fd() const { return fd_; }
  // The file as the open found it.
  const struct stat* StatAtOpen() const { return haveOpenStat_ ? &openStat_ : nullptr; }

  // Raw access; Read answers the bytes read (0 at the end or on error).
  std::size_t Read(void* buffer, std::size_t count);
  // One read at offset that leaves the position and read-ahead as they are; -1 on error.
  ssize_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) const;
  // All count bytes at offset, read as ReadAt reads; false when the file ends before or a read fails.
  bool ReadWholeAt(std::int64_t offset, void* buffer, std::size_t count) const;
  // Up to count bytes at offset, read as ReadAt reads: how many came before the end of the file or
  // a failed read.
  std::size_t ReadUpToAt(std::int64_t offset, void* buffer, std::size_t count) const;
  // The same into two buffers, the bytes from offset filling head and then tail, in one system
  // call where the file gives them at once (a record's header and its bytes, each where it belongs).
  std::size_t ReadUpToAt(std::int64_t offset, std::uint8_t* head, std::size_t headCount, std::uint8_t* tail,
                         std::size_t tailCount) const;
  bool Write(const void* buffer, std::size_t count);
  // A whole record in one write at offset. When the write fails or comes short (a full disk),
  // the file is cut back to its old length, so no part of the record stays behind. length: the
  // file's length when the caller knows it (it holds the file's exclusive lock); -1: asked here.
  bool WriteWholeAt(std::int64_t offset, const void* buffer, std::size_t count, std::int64_t length = -1);
  std::int64_t Seek(std::int64_t offset, int whence);  // SEEK_SET/SEEK_CUR/SEEK_END; -1 on error
  std::int64_t SeekToEnd() { return Seek(0, SEEK_END); }
  void SeekToBegin() { Seek(0, SEEK_SET); }
  std::int64_t GetPosition() const;
  std::int64_t GetLength() const;
  bool SetLength(std::int64_t length);
  bool Flush();
  // Forces what was written to the file to disk (ForceFileData); false when it is not open or
  // the system refused.
  bool ForceToDisk();

  // Text lines: ReadString takes one line without its LF or CR LF (false at the end);
  // WriteString writes LF as CR LF in text mode.
  bool ReadString(std::string& line);
  bool WriteString(std::string_view text);
  // Writes a text; a trailing CR LF is written as one line end.
  virtual bool WriteLine(std::string_view text);

 private:
  bool OpenOnce(const std::string& path, unsigned flags, int extraOpenFlags = 0);
  int OpenPath(const std::string& path, unsigned flags, int oflags, std::string& real);
  int TakeOpened(int fd, unsigned flags, bool madeNow);
  void LogFailure(const std::string& path) const;
  bool TextMode() const { return (flags_ & FileMode::typeText) != 0; }
  bool FillBuffer();
  void DropReadBuffer();
  std::size_t Buffered() const { return buffer_.size() - bufferPos_; }
  bool WriteRaw(const char* data, std::size_t count);
  ssize_t SystemWrite(const void* data, std::size_t count) const;

  FileEnvironment* env_;
  int fd_ = -1;
  unsigned flags_ = 0;
  int lastCause_ = kCauseNone;
  bool refusedLink_ = false;
  mode_t refusedType_ = 0;  // of what stood in a regular file's place at the last attempt
  int lastErrno_ = 0;  // of the last failed open
  int attempts_ = 0;
  mode_t createMode_ = 0644;
  std::string path_;
  struct stat openStat_ {};
  bool haveOpenStat_ = false;
  ByteRanges written_;  // through this open
  // Read-ahead, so that line reads do not make one system call a byte. Writes and seeks first
  // give back what was read ahead.
  std::string buffer_;
  std::size_t bufferPos_ = 0;
};

// Appends one line (ended by the caller) to the error log of the environment, without retries.
void AppendFileErrorLine(const std::string& line, const FileEnvironment& env = DefaultFileEnvironment());
// "dd/mm/yyyy hh:mm:ss " of the environment's clock, as the error log's lines begin.
std::string FileErrorStamp(const FileEnvironment& env = DefaultFileEnvironment());

// The bytes that WriteLine puts into a text-mode file for text: each LF as CR LF, a trailing
// CR LF as one line end. A reader can tell by them whether a file holds exactly that text.
std::string TextModeLineBytes(std::string_view text);

// The cause of a failed open (or lock) from its errno; parentExists tells a missing file (2)
// from a missing folder (3).
int FileCauseFromErrno(int error, bool parentExists);

}  // namespace korv
