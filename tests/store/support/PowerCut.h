#pragma once
// A power cut for tests: a process works on the folders under test, noting before each call that
// changes them what undoes it, and the disk is then made as a power cut at a moment of that work
// would leave it: every change not forced to disk by then undone. The work runs once to its end,
// in this process (RunRecorded), and each moment before one of its calls is made again from its
// notes (PowerCutRun.h), as often as asked; or a child process is killed before its n-th call, or
// at a crash point of its own (RunWithPowerCut), and what it did not force is undone.
//
// The model, a journalling file system in its default mode at its worst:
//  - the data of a file (write, pwrite, ftruncate, an open that cuts it) is lost unless the file is
//    forced later (fdatasync or fsync of it); a force keeps everything written to it before.
//    Files are told apart by device and inode, since names change;
//  - a change of names in a folder (a file or folder made, a rename, a link, a removal) is lost
//    unless the folder is forced later (fsync of the folder); a force keeps every change before.
//    A file or folder forced itself does not keep its name: only its folder's force does. A
//    rename or link between two folders is kept when each folder it changes is forced after it;
//  - what is lost is undone from the latest back: after a lost rename the old name names the old
//    file again (and a file it replaced is back under the new name); after a lost removal the file
//    is back under its name; a lost making takes the file (or folder, with all in it) away; data
//    goes back to what it was when the file was last forced, by inode, whatever its name is now.
// A real file system may keep more than its forces ask, and not in their order: each moment is
// looked at in every state it may leave (PowerCutUndo.h: every unforced change lost; the names
// kept and their data lost, as delayed allocation leaves a new name; one file's writes kept and
// every other's lost), each made in turn from the disk as the work left it (PowerCutSnapshot.h).
// Only calls made through the process's file environment (FileCalls()) are seen; anything else the
// work does (and all that was there before it began recording) counts as on disk already. Names
// outside the folders under test are never touched (a rename into or out of them is not seen).
// Not modelled: times and permissions; a write torn within itself (each is kept or lost whole).
//
// The notes go, before each call, into a side log written at once (a kill does not lose them);
// files removed or replaced are kept meanwhile as links in a stash. The side folder must lie
// outside the folders under test, on the same file system.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "store/files/PathLookup.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/ReadAt.h"
#include "store/support/PowerCutNotes.h"
#include "store/support/PowerCutRun.h"
#include "store/support/PowerCutUndo.h"

namespace korv::test {

// The exit status of a process that cannot note its changes.
constexpr int kPowerCutNoNotes = 3;

class PowerCut {
 public:
  // In the parent, before the child is made.
  PowerCut(const std::string& sideFolder, const std::vector<std::string>& folders)
      : logPath_(sideFolder + "/notes"),
        stashFolder_(sideFolder + "/stash"),
        folders_(AbsoluteAll(folders)),
        end_(folders_, stashFolder_),
        run_(folders_, stashFolder_) {
    std::filesystem::create_directories(sideFolder);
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

  // In the child (or in this process, for a run that is not cut): every call of the process's
  // file environment is noted from here on; before the call numbered cutBefore (from 1; 0: none)
  // the power goes, and the child with it. False when the notes cannot be kept.
  bool Record(std::uint64_t cutBefore = 0, Notes notes = Notes::kAfresh) {
    calls_ = 0;
    if (notes == Notes::kGoOn) {
      for (const Note& n : powercut::ReadNotes(logPath_)) calls_ = std::max(calls_, n.op);
    }
    cutBefore_ = cutBefore == 0 ? 0 : calls_ + cutBefore;
    std::filesystem::create_directories(stashFolder_);
    const int fresh = notes == Notes::kAfresh ? O_TRUNC : 0;
    log_ = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | fresh | O_APPEND | O_CLOEXEC, 0600);
    if (log_ < 0) return false;
    saved_ = FileCalls();
    recording_ = true;
    Install(FileCalls());
    return true;
  }
  // While recording in this process: the calls noted so far (with those gone on from).
  std::uint64_t CallsMade() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The calls go to the file system alone again.
  void StopRecording() {
    if (!recording_) return;
    FileCalls() = saved_;
    recording_ = false;
    ::close(log_);
    log_ = -1;
  }

  // In the parent, once the child is gone: the changes it did not force are undone, the latest
  // first, and the notes are cleared for the next child.
  PowerCutLoss LoseUnforced() {
    PowerCutLoss loss = powercut::LoseUnforcedNotes(powercut::ReadNotes(logPath_), folders_, stashFolder_);
    ForgetNotes();
    return loss;
  }
  // In the parent, once the child is gone: the states of the models given that a power cut may
  // leave of what the child did (one that would leave the same as another is left out). Each is
  // had by LoseUnforced(state), from the disk as the child left it every time; Forget() ends them.
  std::vector<PowerCutState> States(const std::set<PowerCutModel>& models) {
    end_.Take(powercut::ReadNotes(logPath_));
    return end_.StatesBefore(powercut::kAfterTheEnd, models);
  }
  PowerCutLoss LoseUnforced(const PowerCutState& state) { return end_.Make(state, {}); }
  // The writes the child (and those it went on from) made from other threads than its first.
  std::uint64_t OtherThreadWrites() const { return end_.OtherThreadWritesBefore(powercut::kAfterTheEnd); }
  // Of those, the ones whose file was not forced after them.
  std::uint64_t OtherThreadWritesUnforced() const { return end_.OtherThreadWritesUnforcedBefore(powercut::kAfterTheEnd); }
  void Forget() {
    end_.Drop();
    ForgetNotes();
  }

  // In the parent, once a child ran its work to the end: every moment of that run can be made
  // again (see PowerCutRun.h), before each of its calls up to LastCall(), or after its end.
  std::uint64_t TakeRun() {
    run_.Take(powercut::ReadNotes(logPath_));
    return run_.LastCall();
  }
  std::vector<PowerCutState> StatesBefore(std::uint64_t call, const std::set<PowerCutModel>& models) const {
    return run_.StatesBefore(call, models);
  }
  std::uint64_t OtherThreadWritesBefore(std::uint64_t call) const { return run_.OtherThreadWritesBefore(call); }
  std::uint64_t OtherThreadWritesUnforcedBefore(std::uint64_t call) const {
    return run_.OtherThreadWritesUnforcedBefore(call);
  }
  // The power went before the call, and the disk keeps what the state keeps.
  PowerCutLoss LoseUnforcedBefore(std::uint64_t call, const PowerCutState& state) { return run_.Make(state, {call}); }
  // The child was killed before the call (the disk keeps all it did): the next child goes on
  // from its notes (Notes::kGoOn).
  PowerCutLoss KilledBefore(std::uint64_t call) {
    PowerCutLoss loss = run_.Make({}, {call, true});
    const int log = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool noted = log >= 0;
    for (const Note& n : run_.NotesBefore(call)) noted = noted && powercut::AppendNote(log, n);
    if (log >= 0) ::close(log);
    if (!noted) loss.problems.push_back("the notes before the kill cannot be written again");
    return loss;
  }
  void ForgetRun() {
    run_.Drop();
    ForgetNotes();
  }

 private:
  using Note = powercut::Note;
  using NoteKind = powercut::NoteKind;
  using FileId = powercut::FileId;

  static std::vector<std::string> AbsoluteAll(const std::vector<std::string>& folders) {
    std::vector<std::string> absolute;
    for (const std::string& folder : folders) absolute.push_back(Absolute(folder));
    return absolute;
  }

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

  // A change that is not noted could not be undone: the process ends at once, as neither cut nor
  // finished.
  void Put(Note note) const {
    note.otherThread = ::gettid() != ::getpid() ? 1 : 0;
    if (powercut::AppendNote(log_, note)) return;
    std::fputs("a power cut test's notes cannot be written\n", stderr);
    ::_exit(kPowerCutNoNotes);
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
  powercut::Run end_;  // the last child's end, in each state
  powercut::Run run_;  // a child that ran to its end, at each moment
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
// cut.LoseUnforced() (or States()), for a child that finished too (the power goes after the
// work), or, for a crash, runs the next child with the notes going on.
inline ChildEnd RunWithPowerCut(PowerCut& cut, const std::function<void()>& work, std::uint64_t cutBefore = 0,
                                PowerCut::Notes notes = PowerCut::Notes::kAfresh) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (!cut.Record(cutBefore, notes)) ::_exit(kPowerCutNoNotes);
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

// Runs work in this process, its calls noted for cut as a child's are, nothing cut: for a run that
// goes to its end (a fork of the test process costs more than the work). kOther when the notes
// cannot be kept or work threw.
inline ChildEnd RunRecorded(PowerCut& cut, const std::function<void()>& work,
                            PowerCut::Notes notes = PowerCut::Notes::kAfresh) {
  if (!cut.Record(0, notes)) return ChildEnd::kOther;
  bool finished = true;
  try {
    work();
  } catch (...) {
    finished = false;
  }
  cut.StopRecording();
  return finished ? ChildEnd::kFinished : ChildEnd::kOther;
}

// What the disk keeps when the child ends before a call: what was forced (the power went), or all
// (the child was killed and the machine ran on).
enum class CutKind { kPower, kKill };

inline const std::set<PowerCutModel> kEveryPowerCutModel = {PowerCutModel::kAllLost, PowerCutModel::kNamesKept,
                                                            PowerCutModel::kOneFileKept};

// One state a cut left, as a test looks at it.
struct CutMoment {
  enum class How { kPower, kKill, kKillRestartPower };
  std::uint64_t cutBefore = 0;  // the call the power went (or the process was killed) before
  ChildEnd end = ChildEnd::kOther;  // kFinished: the cut came after the end
  PowerCutState state;
  std::uint64_t otherThreadWrites = 0;  // the writes other threads made before the power went
  How how = How::kPower;  // kKillRestartPower: killed at the cut, run again to the end, then the power went
  std::uint64_t otherThreadUnforced = 0;  // of otherThreadWrites, those whose file was not forced after them
};

inline std::ostream& operator<<(std::ostream& os, const CutMoment& at) {
  const std::string when = at.end == ChildEnd::kFinished ? "after the end" : "before call " + std::to_string(at.cutBefore);
  switch (at.how) {
    case CutMoment::How::kPower: return os << "the power went " << when << ", " << at.state;
    case CutMoment::How::kKill: return os << "killed " << when;
    case CutMoment::How::kKillRestartPower: return os << "killed " << when << ", restarted, then the power went: " << at.state;
  }
  return os;
}

// The states the last child's end left, each looked at in turn; then its notes go.
inline void LookAtEachState(PowerCut& cut, CutMoment at, const std::set<PowerCutModel>& models,
                            const std::function<void(const CutMoment&, const PowerCutLoss&)>& look) {
  for (const PowerCutState& state : cut.States(models)) {
    at.state = state;
    at.otherThreadWrites = cut.OtherThreadWrites();
    at.otherThreadUnforced = cut.OtherThreadWritesUnforced();
    look(at, cut.LoseUnforced(state));
  }
  cut.Forget();
}

// The files made as they were by reset, work runs to its end (in this process); then the power
// goes (or the process is killed) before each call it made in turn, and after its end: each moment
// is made again from the one run (PowerCutRun.h). look(at, loss) sees what is left, once for each
// state of the models (a kill leaves one: all). Answers how many calls the work made (0 when it
// did not run to its end: look has seen that).
inline std::uint64_t CutAtEachCall(PowerCut& cut, const std::function<void()>& reset, const std::function<void()>& work,
                                   const std::function<void(const CutMoment&, const PowerCutLoss&)>& look,
                                   const std::set<PowerCutModel>& models = kEveryPowerCutModel,
                                   CutKind kind = CutKind::kPower) {
  reset();
  const ChildEnd end = RunRecorded(cut, work);
  const std::uint64_t last = cut.TakeRun();
  if (end != ChildEnd::kFinished) {
    look({last + 1, end, {}, 0}, {});
    cut.ForgetRun();
    return 0;
  }
  for (std::uint64_t call = 1; call <= last + 1; ++call) {
    const ChildEnd at = call > last ? ChildEnd::kFinished : ChildEnd::kCut;
    const std::uint64_t others = cut.OtherThreadWritesBefore(call);
    if (kind == CutKind::kKill) {
      look({call, at, {}, others, CutMoment::How::kKill}, cut.KilledBefore(call));
      continue;
    }
    for (const PowerCutState& state : cut.StatesBefore(call, models)) {
      CutMoment moment{call, at, state, others};
      moment.otherThreadUnforced = cut.OtherThreadWritesUnforcedBefore(call);
      look(moment, cut.LoseUnforcedBefore(call, state));
    }
  }
  cut.ForgetRun();
  return last;
}

// The files made as they were by reset, work runs to its end (in this process); then, for each
// call it made in turn, the disk is made as a kill before that call left it, restart runs (in this
// process) with the notes going on, and then the power goes; look(at, restarted, loss) sees what
// is left, once for each state of the models. Answers how many calls the work made (0 when it did
// not run to its end: look has seen that).
inline std::uint64_t KillRestartThenCut(
    PowerCut& cut, const std::function<void()>& reset, const std::function<void()>& work,
    const std::function<void()>& restart,
    const std::function<void(const CutMoment&, ChildEnd, const PowerCutLoss&)>& look,
    const std::set<PowerCutModel>& models = kEveryPowerCutModel) {
  reset();
  const ChildEnd end = RunRecorded(cut, work);
  const std::uint64_t last = cut.TakeRun();
  if (end != ChildEnd::kFinished) {
    look({last + 1, end, {}, 0}, ChildEnd::kOther, {});
    cut.ForgetRun();
    return 0;
  }
  for (std::uint64_t call = 1; call <= last + 1; ++call) {
    const PowerCutLoss killed = cut.KilledBefore(call);
    const ChildEnd restarted = killed.Undone() ? RunRecorded(cut, restart, PowerCut::Notes::kGoOn) : ChildEnd::kOther;
    const ChildEnd at = call > last ? ChildEnd::kFinished : ChildEnd::kCut;
    LookAtEachState(cut, {call, at, {}, 0, CutMoment::How::kKillRestartPower}, models,
                    [&](const CutMoment& moment, const PowerCutLoss& loss) { look(moment, restarted, loss); });
  }
  cut.ForgetRun();
  return last;
}

}  // namespace korv::test
