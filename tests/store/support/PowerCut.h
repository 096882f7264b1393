#pragma once
// A power cut for tests: a child process works on the folders under test, is killed (at a crash
// point of its own, or by this layer before its n-th call), and the parent then undoes every
// change the child made and did not force to disk, as a power cut at that moment would lose it.
//
// The model, a journalling file system in its default mode at its worst:
//  - the data of a file (write, pwrite, ftruncate, an open that cuts it) is lost unless the file is
//    forced later (fdatasync or fsync of it); a force keeps everything written to it before.
//    Files are told apart by device and inode, since names change;
//  - a change of names in a folder (a file or folder made, a rename, a link, a removal) is lost
//    unless the folder is forced later (fsync of the folder); a force keeps every change before.
//    A file made and then forced itself keeps the name it was made with (and the changes of its
//    folder before its making). A rename or link between two folders is kept when each folder it
//    changes is forced after it;
//  - what is lost is undone from the latest back: after a lost rename the old name names the old
//    file again (and a file it replaced is back under the new name); after a lost removal the file
//    is back under its name; a lost making takes the file (or folder, with all in it) away; data
//    goes back to what it was when the file was last forced, by inode, whatever its name is now.
// Only calls made through the process's file environment (FileCalls()) are seen; anything else the
// child does (and all that was there before it began recording) counts as on disk already. Names
// outside the folders under test are never touched (a rename into or out of them is not seen).
// Not modelled: times and permissions; a write torn within itself (each is kept or lost whole).
//
// The child notes, before each call, what undoes it, in a side log written at once (a kill does
// not lose it); files it removes or replaces are kept meanwhile as links in a stash. The side
// folder must lie outside the folders under test, on the same file system.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "store/files/PathLookup.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/ReadAt.h"
#include "store/support/PowerCutNotes.h"
#include "store/support/PowerCutUndo.h"

namespace korv::test {

class PowerCut {
 public:
  // In the parent, before the child is made.
  PowerCut(const std::string& sideFolder, const std::vector<std::string>& folders)
      : logPath_(sideFolder + "/notes"), stashFolder_(sideFolder + "/stash") {
    std::filesystem::create_directories(sideFolder);
    for (const std::string& folder : folders) folders_.push_back(Absolute(folder));
  }
  ~PowerCut() {
    if (recording_) FileCalls() = saved_;
  }
  PowerCut(const PowerCut&) = delete;
  PowerCut& operator=(const PowerCut&) = delete;

  // What a child's notes begin with: none, or the notes of the children before it that were only
  // killed (the machine ran on, so the disk kept their changes, but a power cut after may still
  // take what they did not force).
  enum class Notes { kAfresh, kGoOn };

  // In the child: every call of the process's file environment is noted from here on; before the
  // call numbered cutBefore (from 1; 0: none) the power goes, and the child with it.
  void Record(std::uint64_t cutBefore = 0, Notes notes = Notes::kAfresh) {
    calls_ = 0;
    if (notes == Notes::kGoOn) {
      for (const Note& n : powercut::ReadNotes(logPath_)) calls_ = std::max(calls_, n.op);
    }
    cutBefore_ = cutBefore == 0 ? 0 : calls_ + cutBefore;
    std::filesystem::create_directories(stashFolder_);
    const int fresh = notes == Notes::kAfresh ? O_TRUNC : 0;
    log_ = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | fresh | O_APPEND | O_CLOEXEC, 0600);
    if (log_ < 0) ::_exit(kNoNotes);
    saved_ = FileCalls();
    recording_ = true;
    Install(FileCalls());
  }

  // In the parent, once the child is gone: the changes it did not force are undone, the latest
  // first, and the notes are cleared for the next child.
  PowerCutLoss LoseUnforced() {
    PowerCutLoss loss = powercut::LoseUnforcedNotes(powercut::ReadNotes(logPath_), folders_, stashFolder_);
    ForgetNotes();
    return loss;
  }
  // The same for a child that was only killed (a crash, the power stays): the disk keeps all.
  PowerCutLoss LoseNothing() {
    ForgetNotes();
    return {};
  }

 private:
  using Note = powercut::Note;
  using NoteKind = powercut::NoteKind;
  using FileId = powercut::FileId;
  static constexpr int kNoNotes = 3;  // the exit status of a child that cannot note its changes

  void ForgetNotes() {
    std::error_code error;
    std::filesystem::remove_all(stashFolder_, error);
    std::filesystem::remove(logPath_, error);
  }

  static std::string Absolute(const std::string& path) {
    std::error_code error;
    return std::filesystem::absolute(path, error).lexically_normal().string();
  }

  // Whether a name (absolute) lies in a folder under test.
  bool Watched(const std::string& path) const {
    for (const std::string& folder : folders_) {
      if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/') {
        return true;
      }
    }
    return false;
  }

  static FileId IdOfFd(int fd, bool* folder = nullptr) {
    struct stat st {};
    ::fstat(fd, &st);
    if (folder) *folder = S_ISDIR(st.st_mode);
    return {st.st_dev, st.st_ino};
  }

  static FileId FolderOf(const std::string& path) {
    FileId id{};
    powercut::IdOfPath(ParentFolder(path), id);
    return id;
  }

  static bool Exists(const std::string& path) {
    FileId id;
    return powercut::IdOfPath(path, id);
  }

  // Numbers a call; the power goes before the call numbered cutBefore.
  std::uint64_t Begin() {
    if (++calls_ == cutBefore_) ::kill(::getpid(), SIGKILL);
    return calls_;
  }

  // A change that is not noted could not be undone: the child ends at once, as neither cut nor finished.
  void Put(const Note& note) const {
    if (!powercut::AppendNote(log_, note)) ::_exit(kNoNotes);
  }

  // A name change of call op: path (and the new name to, for a rename or link), with their folders.
  static Note NameNote(NoteKind kind, std::uint64_t op, const char* path, const char* to = nullptr) {
    Note n;
    n.kind = kind;
    n.op = op;
    n.path = Absolute(path);
    n.folder = FolderOf(n.path);
    if (to) n.to = Absolute(to);
    if (to) n.toFolder = FolderOf(n.to);
    return n;
  }

  // After a call that changes names: that it failed, or what it made.
  void PutOutcome(std::uint64_t op, bool ok, const FileId& made) const {
    Note n;
    n.kind = ok ? NoteKind::kMadeAs : NoteKind::kFailed;
    n.op = op;
    n.file = made;
    Put(n);
  }
  void PutIfFailed(std::uint64_t op, int result) const {
    if (result != 0) PutOutcome(op, false, {});
  }

  // The file's bytes from `from` on, count of them, and its length, as they are before a write or a cut.
  void PutOldBytes(std::uint64_t op, int fd, std::int64_t from, std::int64_t count) const {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    Note n;
    n.op = op;
    n.file = {st.st_dev, st.st_ino};
    n.offset = from;
    n.oldSize = st.st_size;
    const std::int64_t end = std::min<std::int64_t>(from + count, st.st_size);
    if (end > from) {
      // Read through a descriptor of its own: the caller's may be open for writing only.
      const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end - from));
      bytes.resize(own >= 0 ? PreadUpTo(own, bytes.data(), bytes.size(), from) : 0);
      if (own >= 0) ::close(own);
      n.oldBytes.assign(bytes.begin(), bytes.end());
    }
    Put(n);
  }

  static std::int64_t WriteOffset(int fd) {
    struct stat st {};
    if ((::fcntl(fd, F_GETFL) & O_APPEND) && ::fstat(fd, &st) == 0) return st.st_size;
    return ::lseek(fd, 0, SEEK_CUR);
  }

  static std::int64_t SizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : 0;
  }

  // A file that a call removes or replaces, kept as a link in the stash until the undo.
  std::string Stash(const std::string& path, std::uint64_t op) const {
    const std::string kept = stashFolder_ + "/" + std::to_string(op);
    return ::link(path.c_str(), kept.c_str()) == 0 ? kept : powercut::kNotStashed;
  }

  // A call's answer, with its errno kept across what is noted after it.
  template <typename Result, typename After>
  static Result Keeping(Result result, const After& after) {
    const int error = errno;
    after(result);
    errno = error;
    return result;
  }

  int Open(const char* path, int flags, mode_t mode) {
    const std::uint64_t op = Begin();
    Note made = NameNote(NoteKind::kMade, op, path);
    if ((flags & O_CREAT) && Watched(made.path) && !Exists(made.path)) {
      Put(made);
      return Keeping(saved_.open(path, flags, mode),
                     [&](int fd) { PutOutcome(op, fd >= 0, fd >= 0 ? IdOfFd(fd) : FileId{}); });
    }
    const int old = (flags & O_TRUNC) && Watched(made.path) ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (old >= 0) PutOldBytes(op, old, 0, SizeOf(old));
    if (old >= 0) ::close(old);
    return saved_.open(path, flags, mode);
  }

  int Mkdir(const char* path, mode_t mode) {
    const Note made = NameNote(NoteKind::kMade, Begin(), path);
    if (!Watched(made.path) || Exists(made.path)) return saved_.mkdir(path, mode);
    Put(made);
    return Keeping(saved_.mkdir(path, mode), [&](int result) {
      FileId id{};
      PutOutcome(made.op, result == 0 && powercut::IdOfPath(made.path, id), id);
    });
  }

  int Rename(const char* from, const char* to) {
    Note n = NameNote(NoteKind::kMoved, Begin(), from, to);
    if (!Watched(n.path) || !Watched(n.to)) return saved_.rename(from, to);
    powercut::IdOfPath(n.path, n.file);
    if (Exists(n.to) && !powercut::Names(n.to, n.file)) n.stash = Stash(n.to, n.op);
    Put(n);
    return Keeping(saved_.rename(from, to), [&](int result) { PutIfFailed(n.op, result); });
  }

  int Link(const char* existing, const char* made) {
    Note n = NameNote(NoteKind::kLinked, Begin(), existing, made);
    if (!Watched(n.to)) return saved_.link(existing, made);
    powercut::IdOfPath(n.path, n.file);
    Put(n);
    return Keeping(saved_.link(existing, made), [&](int result) { PutIfFailed(n.op, result); });
  }

  // The open file fd linked as made: a link of the file as it is named now.
  int LinkOpen(int fd, const char* made) {
    Note n = NameNote(NoteKind::kLinked, Begin(), ("/proc/self/fd/" + std::to_string(fd)).c_str(), made);
    if (!Watched(n.to)) return saved_.linkOpen(fd, made);
    n.file = IdOfFd(fd);
    Put(n);
    return Keeping(saved_.linkOpen(fd, made), [&](int result) { PutIfFailed(n.op, result); });
  }

  int Unlink(const char* path) {
    Note n = NameNote(NoteKind::kRemoved, Begin(), path);
    if (!Watched(n.path) || !powercut::IdOfPath(n.path, n.file)) return saved_.unlink(path);
    n.stash = Stash(n.path, n.op);
    Put(n);
    return Keeping(saved_.unlink(path), [&](int result) { PutIfFailed(n.op, result); });
  }

  int Force(const std::function<int(int)>& force, int fd) {
    const std::uint64_t op = Begin();
    return Keeping(force(fd), [&](int result) {
      if (result != 0) return;
      Note n;
      n.kind = NoteKind::kForced;
      n.op = op;
      bool folder = false;
      n.file = IdOfFd(fd, &folder);
      n.isFolder = folder;
      Put(n);
    });
  }

  // Every call is made under one lock: its note and the call itself come in the order of the calls.
  void Install(FileSystemCalls& calls) {
    calls.open = [this](const char* path, int flags, mode_t mode) {
      std::lock_guard lock(mutex_);
      return Open(path, flags, mode);
    };
    calls.write = [this](int fd, const void* data, std::size_t count) {
      std::lock_guard lock(mutex_);
      PutOldBytes(Begin(), fd, WriteOffset(fd), static_cast<std::int64_t>(count));
      return saved_.write(fd, data, count);
    };
    calls.pwrite = [this](int fd, const void* data, std::size_t count, off_t offset) {
      std::lock_guard lock(mutex_);
      PutOldBytes(Begin(), fd, offset, static_cast<std::int64_t>(count));
      return saved_.pwrite(fd, data, count, offset);
    };
    calls.ftruncate = [this](int fd, off_t length) {
      std::lock_guard lock(mutex_);
      PutOldBytes(Begin(), fd, length, std::max<std::int64_t>(0, SizeOf(fd) - length));
      return saved_.ftruncate(fd, length);
    };
    calls.rename = [this](const char* from, const char* to) {
      std::lock_guard lock(mutex_);
      return Rename(from, to);
    };
    calls.link = [this](const char* existing, const char* made) {
      std::lock_guard lock(mutex_);
      return Link(existing, made);
    };
    calls.linkOpen = [this](int fd, const char* made) {
      std::lock_guard lock(mutex_);
      return LinkOpen(fd, made);
    };
    calls.unlink = [this](const char* path) {
      std::lock_guard lock(mutex_);
      return Unlink(path);
    };
    calls.mkdir = [this](const char* path, mode_t mode) {
      std::lock_guard lock(mutex_);
      return Mkdir(path, mode);
    };
    calls.fdatasync = [this](int fd) {
      std::lock_guard lock(mutex_);
      return Force(saved_.fdatasync, fd);
    };
    calls.fsync = [this](int fd) {
      std::lock_guard lock(mutex_);
      return Force(saved_.fsync, fd);
    };
  }

  std::string logPath_;
  std::string stashFolder_;
  std::vector<std::string> folders_;
  FileSystemCalls saved_;
  bool recording_ = false;
  int log_ = -1;
  std::mutex mutex_;
  std::uint64_t calls_ = 0;
  std::uint64_t cutBefore_ = 0;
};

// How a child of RunWithPowerCut ended.
enum class ChildEnd { kCut, kFinished, kOther };

// Runs work in a child process that records for cut (see PowerCut::Record); the power goes before
// its call numbered cutBefore, or at a crash point that kills it. The parent then calls
// cut.LoseUnforced(), for a child that finished too (the power goes after the work), or, for a
// crash, runs the next child with the notes going on.
inline ChildEnd RunWithPowerCut(PowerCut& cut, const std::function<void()>& work, std::uint64_t cutBefore = 0,
                                PowerCut::Notes notes = PowerCut::Notes::kAfresh) {
  const pid_t child = ::fork();
  if (child == 0) {
    cut.Record(cutBefore, notes);
    try {
      work();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return ChildEnd::kOther;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ChildEnd::kCut;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::kFinished : ChildEnd::kOther;
}

// What the disk keeps when the child ends before a call: what was forced (the power went), or all
// (the child was killed and the machine ran on).
enum class CutKind { kPower, kKill };

// The power goes (or the child is killed) before each call of work in turn, then after its end, in
// a fresh child each time, the files first made as they were by reset; after each cut
// look(cutBefore, end, loss) sees what is left. Answers how many children ran (at most limit).
inline std::uint64_t CutAtEachCall(PowerCut& cut, const std::function<void()>& reset, const std::function<void()>& work,
                                   const std::function<void(std::uint64_t, ChildEnd, const PowerCutLoss&)>& look,
                                   std::uint64_t limit = 10000, CutKind kind = CutKind::kPower) {
  for (std::uint64_t cutBefore = 1; cutBefore <= limit; ++cutBefore) {
    reset();
    const ChildEnd end = RunWithPowerCut(cut, work, cutBefore);
    look(cutBefore, end, kind == CutKind::kPower ? cut.LoseUnforced() : cut.LoseNothing());
    if (end != ChildEnd::kCut) return cutBefore;
  }
  return limit;
}

// The child is killed before each call of work in turn (the machine runs on: the disk keeps all),
// restart runs in a fresh child with the notes going on, and then the power goes; after each
// look(killedBefore, killed, restarted, loss) sees what is left. Answers the last call killed
// before (the first run that work finished).
inline std::uint64_t KillRestartThenCut(
    PowerCut& cut, const std::function<void()>& reset, const std::function<void()>& work,
    const std::function<void()>& restart,
    const std::function<void(std::uint64_t, ChildEnd, ChildEnd, const PowerCutLoss&)>& look) {
  for (std::uint64_t killedBefore = 1;; ++killedBefore) {
    reset();
    const ChildEnd killed = RunWithPowerCut(cut, work, killedBefore);
    const ChildEnd restarted = RunWithPowerCut(cut, restart, 0, PowerCut::Notes::kGoOn);
    look(killedBefore, killed, restarted, cut.LoseUnforced());
    if (killed != ChildEnd::kCut) return killedBefore;
  }
}

}  // namespace korv::test
