#pragma once
// The parent's half of a power cut test (PowerCut.h): from the child's notes, which changes a
// power cut keeps (each was forced later) and the undoing of the others, latest first. The child's
// descriptors are gone: files are found by device and inode in the folders under test and in the
// stash, where removed and replaced files were kept.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "store/support/PowerCutNotes.h"

namespace korv::test {

// What a power cut keeps of the changes that were not forced: file systems differ, and each of
// these is a state one may leave.
enum class PowerCutModel {
  kAllLost,      // every change not forced is lost
  kNamesKept,    // every name made, renamed, linked or removed is kept, the data not forced is lost
                 // (delayed allocation: a new name on disk, its data gone)
  kOneFileKept,  // the writes of one file are kept, every other file's are lost; names as kAllLost
};

struct PowerCutState {
  PowerCutModel model = PowerCutModel::kAllLost;
  powercut::FileId keptFile{};  // kOneFileKept: the file, by device and inode
  std::string keptName;         // its name, for messages
};

inline std::ostream& operator<<(std::ostream& os, const PowerCutState& state) {
  switch (state.model) {
    case PowerCutModel::kAllLost: return os << "every unforced change lost";
    case PowerCutModel::kNamesKept: return os << "the unforced names kept, the unforced data lost";
    case PowerCutModel::kOneFileKept: return os << "the unforced writes of " << state.keptName << " kept, all else lost";
  }
  return os;
}

// What a power cut lost, and what could not be undone (the files then say nothing).
struct PowerCutLoss {
  std::size_t namesLost = 0;   // names made, renamed, linked or removed, undone
  std::size_t writesLost = 0;  // writes and cuts of files, undone
  std::vector<std::string> problems;
  // What the state left below the folders under test, as a number: equal numbers, equal names,
  // links and bytes. 0: not known.
  std::size_t disk = 0;
  bool Undone() const { return problems.empty(); }
};

inline std::ostream& operator<<(std::ostream& os, const PowerCutLoss& loss) {
  os << loss.namesLost << " names and " << loss.writesLost << " writes lost";
  for (const std::string& p : loss.problems) os << "; " << p;
  return os;
}

namespace powercut {

// The stash name of a file that could not be kept (the undo then reports it).
constexpr const char* kNotStashed = "?";

inline bool IdOfPath(const std::string& path, FileId& id) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

inline bool Names(const std::string& path, const FileId& file) {
  FileId id;
  return IdOfPath(path, id) && id == file;
}

// No call: the moment after the last.
constexpr std::uint64_t kAfterTheEnd = ~std::uint64_t{0};

// Which notes a power cut keeps in a state, of the calls before the call `before`: data up to the
// file's last force (all of one file's, in kOneFileKept); in a folder, the names up to its last
// force (all of them, in kNamesKept). A file forced itself does not keep its name: only a force
// of its folder does.
class KeptChanges {
 public:
  KeptChanges(const std::vector<Note>& notes, const PowerCutState& state, std::uint64_t before = kAfterTheEnd)
      : state_(state) {
    for (const Note& n : notes) {
      if (n.kind == NoteKind::kFailed) failed_.insert(n.op);
      if (n.kind == NoteKind::kMadeAs) madeAs_[n.op] = n.file;
      if (n.kind == NoteKind::kForced && n.op < before) Raise(forcedAt_, n.file, n.op);
      if (n.kind == NoteKind::kForced && n.op < before && n.isFolder) Raise(namesUpTo_, n.file, n.op);
    }
  }

  bool Failed(const Note& n) const { return failed_.count(n.op) != 0; }
  const FileId* MadeAs(const Note& n) const {
    const auto it = madeAs_.find(n.op);
    return it == madeAs_.end() ? nullptr : &it->second;
  }

  bool Kept(const Note& n) const {
    switch (n.kind) {
      case NoteKind::kData:
        return Upto(forcedAt_, n.file) > n.op || (state_.model == PowerCutModel::kOneFileKept && n.file == state_.keptFile);
      case NoteKind::kMade:
      case NoteKind::kRemoved: return NamesKept(n.folder, n.op);
      case NoteKind::kMoved: return NamesKept(n.folder, n.op) && NamesKept(n.toFolder, n.op);
      case NoteKind::kLinked: return NamesKept(n.toFolder, n.op);
      default: return true;
    }
  }

 private:
  using Marks = std::map<FileId, std::uint64_t>;
  static void Raise(Marks& marks, const FileId& id, std::uint64_t op) { marks[id] = std::max(marks[id], op); }
  static std::uint64_t Upto(const Marks& marks, const FileId& id) {
    const auto it = marks.find(id);
    return it == marks.end() ? 0 : it->second;
  }
  bool NamesKept(const FileId& folder, std::uint64_t op) const {
    return state_.model == PowerCutModel::kNamesKept || Upto(namesUpTo_, folder) >= op;
  }

  PowerCutState state_;
  std::set<std::uint64_t> failed_;
  std::map<std::uint64_t, FileId> madeAs_;
  Marks forcedAt_;
  Marks namesUpTo_;
};

class Undoer {
 public:
  Undoer(const KeptChanges& kept, PowerCutLoss& loss) : kept_(kept), loss_(loss) {}

  void UndoName(const Note& n) {
    switch (n.kind) {
      case NoteKind::kMade: return UndoMade(n);
      case NoteKind::kMoved: return UndoMoved(n);
      case NoteKind::kLinked:
        if (Names(n.to, n.file) && ::unlink(n.to.c_str()) != 0) Problem("the link " + n.to + " stays");
        return;
      case NoteKind::kRemoved: return Restore(n.stash, n.path);
      default: return;
    }
  }

  // files: where each file is now, by device and inode.
  void UndoData(const Note& n, const std::map<FileId, std::string>& files) {
    const auto it = files.find(n.file);
    if (it == files.end()) return;  // gone with its name, or never under test
    const int fd = ::open(it->second.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    const bool undone = fd >= 0 && ::ftruncate(fd, n.oldSize) == 0 &&
                        ::pwrite(fd, n.oldBytes.data(), n.oldBytes.size(), n.offset) ==
                            static_cast<ssize_t>(n.oldBytes.size());
    if (fd >= 0) ::close(fd);
    if (!undone) Problem("the bytes of " + it->second + " at " + std::to_string(n.offset) + " stay");
  }

 private:
  void UndoMade(const Note& n) {
    const FileId* made = kept_.MadeAs(n);
    FileId now;
    if (!IdOfPath(n.path, now)) return;
    if (made && now != *made) return Problem(n.path + " names another file than the one made");
    std::error_code error;
    std::filesystem::remove_all(n.path, error);
    if (error) Problem(n.path + " stays");
  }

  // The file goes back to its old name, and the file it replaced (when any) to the new one.
  void UndoMoved(const Note& n) {
    if (!Names(n.to, n.file)) return;  // the rename was not made
    FileId there;
    if (IdOfPath(n.path, there)) return Problem(n.path + " is taken: " + n.to + " cannot go back");
    if (::rename(n.to.c_str(), n.path.c_str()) != 0) return Problem(n.to + " cannot go back to " + n.path);
    if (!n.stash.empty()) Restore(n.stash, n.to);
  }

  void Restore(const std::string& stash, const std::string& path) {
    FileId there;
    if (IdOfPath(path, there)) return;  // the removal was not made
    if (stash == kNotStashed || ::link(stash.c_str(), path.c_str()) != 0) Problem(path + " cannot be brought back");
  }

  void Problem(const std::string& text) { loss_.problems.push_back(text); }

  const KeptChanges& kept_;
  PowerCutLoss& loss_;
};

// Every regular file below the folders, by device and inode (symbolic links are not followed).
inline std::map<FileId, std::string> FilesByInode(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  std::map<FileId, std::string> files;
  for (const std::string& folder : folders) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      FileId id;
      if (it->is_regular_file(error) && !it->is_symlink(error) && IdOfPath(it->path().string(), id)) {
        files.emplace(id, it->path().string());
      }
    }
  }
  return files;
}

// Which of the notes' calls a moment undoes: every call from `before` on (it has not been made
// yet), and of those before it, the changes a power cut in the state loses; none of those when
// the moment is a kill's (the machine ran on: the disk keeps all). A call that failed changed
// nothing.
struct UndoneAt {
  std::uint64_t before = kAfterTheEnd;
  bool kill = false;
};

// Makes the disk as the moment leaves it, undoing the latest change first: the names, then the
// data (a file's bytes do not depend on its names; the names say which files are still there).
inline PowerCutLoss LoseUnforcedNotes(const std::vector<Note>& notes, std::vector<std::string> folders,
                                      const std::string& stashFolder, const PowerCutState& state = {},
                                      const UndoneAt& at = {}) {
  PowerCutLoss loss;
  const KeptChanges kept(notes, state, at.before);
  Undoer undo(kept, loss);
  auto lost = [&](const Note& n) {
    const bool changes = n.kind != NoteKind::kMadeAs && n.kind != NoteKind::kForced && n.kind != NoteKind::kFailed;
    return changes && !kept.Failed(n) && (n.op >= at.before || (!at.kill && !kept.Kept(n)));
  };
  for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
    if (it->kind == NoteKind::kData || !lost(*it)) continue;
    undo.UndoName(*it);
    ++loss.namesLost;
  }
  folders.push_back(stashFolder);
  const std::map<FileId, std::string> files = FilesByInode(folders);
  for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
    if (it->kind != NoteKind::kData || !lost(*it)) continue;
    undo.UndoData(*it, files);
    ++loss.writesLost;
  }
  return loss;
}

// The states worth looking at after the calls before `before`: every unforced change lost; the
// names kept, when a name is lost in the first; and each file whose writes are lost in the first
// kept in turn (a file that is gone with its name there is left out: its writes show nowhere).
inline std::vector<PowerCutState> StatesOf(const std::vector<Note>& notes, std::uint64_t before = kAfterTheEnd) {
  const KeptChanges allLost(notes, {}, before);
  std::vector<PowerCutState> states(1);
  std::set<FileId> gone;  // made by the child, the making lost
  bool namesLost = false;
  std::vector<FileId> written;
  for (const Note& n : notes) {
    if (n.op >= before || n.kind == NoteKind::kData || allLost.Failed(n) || allLost.Kept(n)) continue;
    namesLost = true;
    if (n.kind == NoteKind::kMade && allLost.MadeAs(n)) gone.insert(*allLost.MadeAs(n));
  }
  for (const Note& n : notes) {
    if (n.op >= before || n.kind != NoteKind::kData || allLost.Kept(n) || gone.count(n.file) != 0) continue;
    if (std::find(written.begin(), written.end(), n.file) == written.end()) written.push_back(n.file);
  }
  if (namesLost) states.push_back({PowerCutModel::kNamesKept, {}, {}});
  for (const FileId& file : written) states.push_back({PowerCutModel::kOneFileKept, file, {}});
  return states;
}

}  // namespace powercut
}  // namespace korv::test
