#include "store/sites/SiteIndexMap.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "store/sites/SiteDatabaseFormat.h"

namespace korv {
namespace {

FileChangeStamp StampOfStat(const struct stat& st) {
  FileChangeStamp s;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = static_cast<std::int64_t>(st.st_size);
  s.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

FileChangeStamp FileChangeStampOf(const struct stat& st) { return StampOfStat(st); }

FileChangeStamp FileChangeStampOf(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 ? StampOfStat(st) : FileChangeStamp{};
}

FileChangeStamp FileChangeStampOfPath(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? StampOfStat(st) : FileChangeStamp{};
}

bool StampIsSettled(const FileChangeStamp& stamp) {
  constexpr std::int64_t kTimeStepNs = 2'000'000'000;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  return stamp.modifiedNs < now - kTimeStepNs && stamp.changedNs < now - kTimeStepNs;
}

std::string FoldSiteId(std::string_view id) {
  std::string folded(id);
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

// The suite's editor adds a site by appending its entry: an index that begins with every byte the
// map was built from only needs its new entries added (the first entry of an id still wins).
bool CSiteIndexMap::Extends(const std::string& path, ConstBytes indexFile) const {
  return built_ && path == path_ && image_.size() >= SiteIndexHeader::size && indexFile.size() >= image_.size() &&
         (image_.size() - SiteIndexHeader::size) % SiteIndexEntry::size == 0 &&
         std::equal(image_.begin(), image_.end(), indexFile.begin());
}

void CSiteIndexMap::Build(const std::string& path, const FileChangeStamp& stamp, ConstBytes indexFile) {
  const std::size_t from = Extends(path, indexFile) ? image_.size() : SiteIndexHeader::size;
  if (stamp == stamp_ && from == indexFile.size() && from > SiteIndexHeader::size) {
    // The file in the same state read again to be sure of it (its stamp had not settled): the
    // map holds it already.
    settled_ = StampIsSettled(stamp);
    return;
  }
  if (from == SiteIndexHeader::size) {
    Clear();
    ++generation_;
  }
  std::size_t entries = indexFile.size() > SiteIndexHeader::size
                            ? (indexFile.size() - SiteIndexHeader::size) / SiteIndexEntry::size
                            : 0;
  positions_.reserve(entries);
  for (std::size_t at = from; at + SiteIndexEntry::size <= indexFile.size(); at += SiteIndexEntry::size) {
    const std::uint8_t* entry = indexFile.data() + at;
    if (entry[SiteIndexEntry::deleted] != 0) continue;
    const char* text = reinterpret_cast<const char*>(entry + SiteIndexEntry::id);
    // The first entry in use of an id wins, as a pass from the start finds it.
    positions_.try_emplace(FoldSiteId(std::string_view(text, strnlen(text, SiteIndexEntry::idSize))),
                           static_cast<std::int64_t>(at));
  }
  image_.assign(indexFile.begin(), indexFile.end());
  path_ = path;
  stamp_ = stamp;
  built_ = true;
  settled_ = StampIsSettled(stamp);
  ++builds_;
}

void CSiteIndexMap::Clear() {
  positions_.clear();
  image_.clear();
  path_.clear();
  stamp_ = {};
  built_ = false;
}

std::int64_t CSiteIndexMap::Find(std::string_view id) const {
  auto it = positions_.find(FoldSiteId(id));
  return it == positions_.end() ? -1 : it->second;
}

ConstBytes CSiteIndexMap::Header() const {
  return image_.size() >= SiteIndexHeader::size ? ConstBytes(image_).first(SiteIndexHeader::size) : ConstBytes{};
}

ConstBytes CSiteIndexMap::EntryAt(std::int64_t position) const {
  return ConstBytes(image_).subspan(static_cast<std::size_t>(position), SiteIndexEntry::size);
}

}  // namespace korv
