#pragma once
// The disk as a power cut test's child left it (PowerCut.h), kept in memory, so that every moment
// and state a power cut may leave of its run (PowerCutRun.h, PowerCutUndo.h) is made from it in
// turn: the folders, files and links below the folders under test and the stash, which names
// share a file, and where each file and folder the child left lies. A file made again has an
// inode number of its own: Translate gives the child's notes the numbers of the files as they are
// now. A file that is as it was taken, under one name, stays as it is (most of a test's world
// does not change from one state to the next).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/files/WholeFile.h"
#include "store/support/PowerCutNotes.h"
#include "store/support/PowerCutUndo.h"

namespace korv::test::powercut {

class Snapshot {
 public:
  // Takes what lies below each root (the roots themselves stay where they are).
  bool Take(const std::vector<std::string>& roots) {
    namespace fs = std::filesystem;
    roots_ = roots;
    where_.clear();
    entries_.assign(roots_.size(), {});
    std::map<FileId, int> names;
    for (std::size_t i = 0; i < roots_.size(); ++i) {
      FileId root;
      if (IdOfPath(roots_[i], root)) where_[root] = {i, ""};
      std::error_code error;
      for (fs::recursive_directory_iterator it(roots_[i], error), end; !error && it != end; it.increment(error)) {
        Entry e;
        e.name = Below(roots_[i], it->path().string());
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) return false;
        e.id = {st.st_dev, st.st_ino};
        e.mode = st.st_mode;
        if (S_ISREG(st.st_mode)) {
          const WholeFile whole = ReadWholeFilePlain(it->path().string());
          if (!whole.Ok()) return false;
          e.bytes = whole.bytes;
          ++names[e.id];
        } else if (S_ISLNK(st.st_mode)) {
          e.target = fs::read_symlink(it->path(), error).string();
        } else if (!S_ISDIR(st.st_mode)) {
          continue;  // nothing else is made by the programs under test
        }
        where_.emplace(e.id, std::make_pair(i, e.name));
        entries_[i].push_back(std::move(e));
      }
      if (error) return false;
      std::sort(entries_[i].begin(), entries_[i].end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }
    for (auto& entries : entries_) {
      for (Entry& e : entries) e.shared = S_ISREG(e.mode) && names[e.id] > 1;
    }
    return true;
  }

  // Makes what lies below each root as it was taken; answers false when it could not.
  bool Restore() {
    std::map<FileId, std::string> made;  // the file made again for each shared one
    for (std::size_t i = 0; i < roots_.size(); ++i) {
      if (!RemoveOthers(i)) return false;
      for (const Entry& e : entries_[i]) {
        if (!Make(roots_[i] + "/" + e.name, e, made)) return false;
      }
    }
    return true;
  }

  // The notes (and the state's kept file) with each file and folder given by the numbers it has
  // now (after a Restore); one that was not there when the snapshot was taken gets a number that
  // names nothing.
  void Translate(std::vector<Note>& notes, PowerCutState& state) const {
    std::map<FileId, FileId> now;
    for (const auto& [id, place] : where_) {
      FileId there;
      if (IdOfPath(PathOf(place), there)) now[id] = there;
    }
    std::uint64_t unknown = 0;
    auto translate = [&](FileId& id) {
      if (id == FileId{}) return;
      auto it = now.find(id);
      if (it == now.end()) it = now.emplace(id, FileId{std::numeric_limits<std::uint64_t>::max(), ++unknown}).first;
      id = it->second;
    };
    for (Note& n : notes) {
      translate(n.file);
      translate(n.folder);
      translate(n.toFolder);
    }
    translate(state.keptFile);
  }

  // Where a file was when the snapshot was taken: its root and its name below it (an empty name
  // when unknown).
  std::pair<std::size_t, std::string> PlaceOf(const FileId& id) const {
    const auto it = where_.find(id);
    return it == where_.end() ? std::make_pair(std::size_t{0}, std::string()) : it->second;
  }

  void Drop() {
    where_.clear();
    entries_.clear();
  }

 private:
  struct Entry {
    std::string name;  // below the root
    FileId id{};
    mode_t mode = 0;
    std::vector<std::uint8_t> bytes;  // a file's
    std::string target;               // a link's
    bool shared = false;              // a file of more than one name
  };

  static std::string Below(const std::string& root, const std::string& path) { return path.substr(root.size() + 1); }

  std::string PathOf(const std::pair<std::size_t, std::string>& place) const {
    return place.second.empty() ? roots_[place.first] : roots_[place.first] + "/" + place.second;
  }

  const Entry* Find(std::size_t root, const std::string& name) const {
    const auto& entries = entries_[root];
    const auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                     [](const Entry& e, const std::string& n) { return e.name < n; });
    return it != entries.end() && it->name == name ? &*it : nullptr;
  }

  // What lies below the root now and was not there when taken, or not as the same kind of entry,
  // goes (a folder with all in it).
  bool RemoveOthers(std::size_t i) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(roots_[i], error);
    std::vector<std::string> others;
    for (fs::recursive_directory_iterator it(roots_[i], error), end; !error && it != end; it.increment(error)) {
      struct stat st {};
      const Entry* e = Find(i, Below(roots_[i], it->path().string()));
      if (::lstat(it->path().c_str(), &st) == 0 && e && (st.st_mode & S_IFMT) == (e->mode & S_IFMT)) continue;
      others.push_back(it->path().string());
      if (it->is_directory(error) && !it->is_symlink(error)) it.disable_recursion_pending();
    }
    for (const std::string& path : others) {
      std::error_code ignored;  // a link has no permissions of its own
      fs::permissions(path, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
      fs::remove_all(path, error);
      if (error) return false;
    }
    return true;
  }

  // One entry as it was taken: a file as it is stays, when it has the one name and the same bytes.
  static bool Make(const std::string& path, const Entry& e, std::map<FileId, std::string>& made) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (S_ISDIR(e.mode)) return fs::is_directory(path, error) || fs::create_directory(path, error);
    if (S_ISLNK(e.mode)) {
      fs::remove(path, error);
      fs::create_symlink(e.target, path, error);
      return !error;
    }
    if (!e.shared && SameFile(path, e.bytes)) return true;
    fs::remove(path, error);
    if (e.shared) {
      const auto first = made.find(e.id);
      if (first != made.end()) return ::link(first->second.c_str(), path.c_str()) == 0;
      made.emplace(e.id, path);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, e.mode & 07777);
    if (fd < 0) return false;
    const bool written = e.bytes.empty() ||
                         ::write(fd, e.bytes.data(), e.bytes.size()) == static_cast<ssize_t>(e.bytes.size());
    ::close(fd);
    return written;
  }

  static bool SameFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_size != static_cast<off_t>(bytes.size())) {
      return false;
    }
    return ReadWholeFilePlain(path).bytes == bytes;
  }

  std::vector<std::string> roots_;
  std::vector<std::vector<Entry>> entries_;  // of each root, by name
  std::map<FileId, std::pair<std::size_t, std::string>> where_;  // root, and the name below it
};

// What lies below the roots, as a number: equal numbers, equal names, kinds, link targets and
// bytes (which names share a file is not told).
inline std::size_t DiskDigest(const std::vector<std::string>& roots) {
  namespace fs = std::filesystem;
  std::size_t digest = 0;
  const auto mix = [&digest](std::string_view bytes) { digest = digest * 1000003 + std::hash<std::string_view>{}(bytes); };
  for (const std::string& root : roots) {
    std::error_code error;
    std::vector<std::string> paths;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    mix(root);
    for (const std::string& path : paths) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) continue;
      mix(std::string_view(path).substr(root.size()));
      mix(std::to_string(st.st_mode & S_IFMT));
      if (S_ISLNK(st.st_mode)) mix(fs::read_symlink(path, error).string());
      if (!S_ISREG(st.st_mode)) continue;
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      char piece[64 * 1024];
      for (ssize_t n = 0; fd >= 0 && (n = ::read(fd, piece, sizeof piece)) > 0;) mix(std::string_view(piece, static_cast<std::size_t>(n)));
      if (fd >= 0) ::close(fd);
    }
  }
  return digest;
}

}  // namespace korv::test::powercut
