#pragma once
// The index of a site database as a hash map: id (without regard to case) to the file position of
// its first entry in use. A read by id then costs one look-up instead of a pass over the index.
// The map belongs to whoever reads often (the alarm list's site look-up) and is rebuilt whenever
// the index file is no longer the one it was built from (another file, size or change time).

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/files/ByteIO.h"

namespace korv {

// What tells one state of a file from another without reading it.
struct FileChangeStamp {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t size = -1;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileChangeStamp&) const = default;
};

// The stamp of an open file or of a path; size -1 when there is none.
FileChangeStamp FileChangeStampOf(int fd);
FileChangeStamp FileChangeStampOf(const struct stat& st);
FileChangeStamp FileChangeStampOfPath(const std::string& path);

// A file's times move in steps (a clock tick here, up to two seconds on some shares): a change
// made within a step of the last one may leave the stamp as it was. A stamp tells a later change
// for certain only once its times lie a step behind the clock.
bool StampIsSettled(const FileChangeStamp& stamp);

// The suite compares site ids folding ASCII letters only.
std::string FoldSiteId(std::string_view id);

class CSiteIndexMap {
 public:
  // True when the map was built from the index at path in the state stamp tells.
  bool IsFor(const std::string& path, const FileChangeStamp& stamp) const {
    return built_ && path == path_ && stamp == stamp_;
  }
  // Builds from the whole index file (header and entries) read in the state stamp tells; an
  // index that only gained entries at its end since the last build costs only those.
  void Build(const std::string& path, const FileChangeStamp& stamp, ConstBytes indexFile);
  void Clear();

  // The position of the first entry in use of the id, -1 when there is none.
  std::int64_t Find(std::string_view id) const;
  // The entry's bytes at a position Find answered, as the index held them when the map was built.
  ConstBytes EntryAt(std::int64_t position) const;
  // The header bytes of the index the map was built from (empty when none was).
  ConstBytes Header() const;
  // False when the index was built from a file changed so lately that a later change may keep
  // its stamp: an id it does not hold is then looked for in the file itself.
  bool Settled() const { return settled_; }
  std::size_t Size() const { return positions_.size(); }
  int Builds() const { return builds_; }

  // Which index the map holds: the generation moves whenever the map is built from the start, so
  // within one generation the index only gained entries at its end (every entry it held before,
  // and so the first entry in use of each id it held, is as it was); imageSize is the index's
  // length in bytes.
  struct Version {
    std::uint64_t generation = 0;  // 0: no map
    std::size_t imageSize = 0;
    bool operator==(const Version&) const = default;
  };
  Version CurrentVersion() const { return {built_ ? generation_ : 0, image_.size()}; }

 private:
  bool Extends(const std::string& path, ConstBytes indexFile) const;

  std::unordered_map<std::string, std::int64_t> positions_;  // folded id to position
  std::vector<std::uint8_t> image_;  // the index file it was built from
  std::string path_;
  FileChangeStamp stamp_;
  bool built_ = false;
  bool settled_ = false;
  int builds_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace korv
