#include "store/sites/SiteListCache.h"

#include <algorithm>
#include <memory>

#include "store/files/FolderJoin.h"
#include "store/sites/SiteDatabaseFormat.h"
#include "store/sites/SiteLocalCopy.h"
#include "store/sites/SiteRecord.h"

namespace korv {
namespace {

constexpr const char* kLoggerDatabaseName = "loggerdb";

}  // namespace

CSiteListCache::CSiteListCache(SiteSettings settings)
    : settings_(std::move(settings)),
      watch_(settings_.dataFolder, kLoggerDatabaseName),
      phones_(sites_, settings_.phoneDigits) {}

void CSiteListCache::SetSettings(SiteSettings settings) {
  settings_ = std::move(settings);
  watch_ = CSiteDatabaseWatch(settings_.dataFolder, kLoggerDatabaseName);
  known_.clear();
  knownVersion_ = SiteHeaderInfo::kNoHeaderVersion;
  sites_.clear();
  order_.clear();
  phones_ = CSitePhoneIndex(sites_, settings_.phoneDigits);
  loaded_ = false;
}

const std::vector<SiteListNode>& CSiteListCache::Sites() {
  Refresh();
  return sites_;
}

int CSiteListCache::MatchSender(std::string_view sender, const SiteListNode*& site) {
  Refresh();
  site = phones_.FirstMatch(sender);
  if (site) return kSiteFound;
  return missedSites_ ? kSiteUnreadable : kSiteNotFound;
}

void CSiteListCache::Refresh() {
  if (holds_ > 0 && lookedAtInHold_) return;
  if (holds_ > 0) lookedAtInHold_ = true;
  if (loaded_ && !missedSites_ && watch_.Current()) return;
  Reload();
}

std::unordered_map<int, FileChangeStamp> CSiteListCache::DataFileStamps(const std::string& folder) const {
  std::unordered_map<int, FileChangeStamp> stamps;
  for (const DatabaseFileInfo& file : ListDatabaseFiles(folder, kLoggerDatabaseName)) {
    const int number = SiteDataFileNumber(file.realName, kLoggerDatabaseName);
    if (number >= 0) stamps[number] = FileChangeStampOfPath(JoinFolder(folder, file.realName));
  }
  return stamps;
}

// What was read of a data file stands while the file is as it was then, provided it had settled
// (a change within the same time step may keep a stamp); another version reads every record anew.
void CSiteListCache::ForgetChangedFiles(const std::unordered_map<int, FileChangeStamp>& stamps, int version) {
  if (version != knownVersion_) known_.clear();
  knownVersion_ = version;
  for (auto it = known_.begin(); it != known_.end();) {
    auto now = stamps.find(it->first);
    const bool stands = now != stamps.end() && now->second == it->second.stamp && StampIsSettled(now->second);
    it = stands ? std::next(it) : known_.erase(it);
  }
}

// Records read from a file that changed during the walk, or too lately to tell, are read again
// next time.
void CSiteListCache::KeepSettledFiles(const std::unordered_map<int, FileChangeStamp>& before,
                                      const std::string& folder) {
  for (auto it = known_.begin(); it != known_.end();) {
    auto was = before.find(it->first);
    const FileChangeStamp now = FileChangeStampOfPath(JoinFolder(folder, SiteDataFileName(kLoggerDatabaseName, it->first)));
    it->second.stamp = now;
    const bool stands = was != before.end() && was->second == now && StampIsSettled(now);
    it = stands ? std::next(it) : known_.erase(it);
  }
}

// How many sites at the head of the list lie where they lay and read as they read.
std::size_t CSiteListCache::KeptPrefix(const std::vector<Place>& order, const std::vector<SiteListNode>& fresh,
                                       const std::vector<std::size_t>& freshAt) const {
  std::size_t kept = 0;
  while (kept < order.size() && kept < order_.size() && order[kept].dataFileNumber == order_[kept].dataFileNumber &&
         order[kept].dataOffset == order_[kept].dataOffset) {
    ++kept;
  }
  for (std::size_t k = 0; k < fresh.size() && freshAt[k] < kept; ++k) {
    if (!(fresh[k] == sites_[freshAt[k]])) return freshAt[k];
  }
  return kept;
}

const SiteListNode* CSiteListCache::Known(const Place& place) const {
  auto file = known_.find(place.dataFileNumber);
  if (file == known_.end()) return nullptr;
  auto node = file->second.byOffset.find(place.dataOffset);
  return node == file->second.byOffset.end() ? nullptr : &node->second;
}

// The walk of the database (which also removes the records of odd ids, as every walk does), with
// the records of unchanged data files taken from memory.
void CSiteListCache::Reload() {
  const SiteDatabaseState before = watch_.Now();
  CSiteDatabase db(settings_);
  db.OpenLoggerDatabase(settings_.dataFolder, true);
  SiteHeaderInfo header;
  db.ReadHeader(header);
  const std::unordered_map<int, FileChangeStamp> stamps = DataFileStamps(db.Folder());
  ForgetChangedFiles(stamps, header.version);
  Walk walk;
  db.SkipKnownRecords([this, &walk](const Place& place) {
    if (!Known(place)) return false;
    walk.order.push_back(place);
    return true;
  });
  auto record = std::make_unique<SiteRecord>();
  for (int r = db.ReadFirstSite(*record); r == 1; r = db.ReadNextSite(*record)) {
    ++recordReads_;
    walk.freshAt.push_back(walk.order.size());
    walk.order.push_back(db.LastWalkPlace());
    walk.fresh.push_back(SiteListNodeOf(*record));
  }
  const std::string folder = db.Folder();
  missedSites_ = db.WalkMissedSites();
  db.Close();
  TakeWalk(walk);
  KeepSettledFiles(stamps, folder);
  ++loads_;
  loaded_ = true;
  watch_.Accept(before);
}

// The list stays as far as the same records lie at the same places and read the same; an editor
// that added sites only lengthens it, anything else makes it anew. The records read join those
// kept in memory.
void CSiteListCache::TakeWalk(Walk& walk) {
  if (KeptPrefix(walk.order, walk.fresh, walk.freshAt) < sites_.size()) {
    sites_.clear();
    phones_ = CSitePhoneIndex(sites_, settings_.phoneDigits);
  }
  const std::size_t from = sites_.size();
  if (from < walk.order.size()) {
    sites_.reserve(walk.order.size());
    auto freshNode = std::lower_bound(walk.freshAt.begin(), walk.freshAt.end(), from);
    for (std::size_t i = from; i < walk.order.size(); ++i) {
      const bool read = freshNode != walk.freshAt.end() && *freshNode == i;
      sites_.push_back(read ? walk.fresh[static_cast<std::size_t>(freshNode++ - walk.freshAt.begin())]
                            : *Known(walk.order[i]));
    }
    phones_.Extend(from);
  }
  order_ = std::move(walk.order);
  for (std::size_t k = 0; k < walk.fresh.size(); ++k) {
    const Place& place = order_[walk.freshAt[k]];
    known_[place.dataFileNumber].byOffset.insert_or_assign(place.dataOffset, std::move(walk.fresh[k]));
  }
}

}  // namespace korv
