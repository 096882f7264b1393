#pragma once
// The site list of the stored-message intake, kept from one message to the next while the
// logger database stands (its index and change marker unchanged, see SiteDatabaseWatch.h). A
// change is read at the next look, and only as far as it goes: the records of data files that
// are as they were when they were last read are taken from memory, the others read again. A
// message at fifty thousand sites then costs two stats and one phone look-up, and one just after
// a site was added costs a read of the index and of the data files that changed. A walk that
// could not read every site is made again at the next look; its opens are quick tries (a peer
// that holds the database is never waited out).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteDatabaseWatch.h"
#include "store/sites/SiteList.h"
#include "store/sites/SitePhoneIndex.h"
#include "store/sites/SiteSettings.h"

namespace korv {

class CSiteListCache {
 public:
  explicit CSiteListCache(SiteSettings settings);
  CSiteListCache(const CSiteListCache&) = delete;
  CSiteListCache& operator=(const CSiteListCache&) = delete;

  // Other settings (another data folder, another count of phone digits): the next use loads
  // the list again, all of it.
  void SetSettings(SiteSettings settings);

  // The first listed site whose phone matches the sender (MatchSitePhone) into site: kSiteFound;
  // none when no site does or the sender is empty: kSiteNotFound, or kSiteUnreadable when the
  // walk that made the list could not read every site (the sender may be one of those).
  int MatchSender(std::string_view sender, const SiteListNode*& site);
  const std::vector<SiteListNode>& Sites();

  // While a hold lasts the list is looked at once, at its first use: the messages of one walk of
  // the message store are matched against the database as that walk found it.
  class Hold {
   public:
    explicit Hold(CSiteListCache& cache) : cache_(cache) { ++cache_.holds_; }
    ~Hold() {
      if (--cache_.holds_ == 0) cache_.lookedAtInHold_ = false;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    CSiteListCache& cache_;
  };

  int Loads() const { return loads_; }              // the list read again, whole or in part
  int RecordReads() const { return recordReads_; }  // records read from data files in all

 private:
  using Place = CSiteDatabase::WalkPlace;
  // The list nodes of one data file's records by offset, as the file was when they were read.
  struct DataFileNodes {
    FileChangeStamp stamp;
    std::unordered_map<std::int32_t, SiteListNode> byOffset;
  };
  // What a walk found: where each listed site's record lies, and the records it read.
  struct Walk {
    std::vector<Place> order;
    std::vector<SiteListNode> fresh;
    std::vector<std::size_t> freshAt;  // the list positions of the records read
  };
  void Refresh();
  void Reload();
  void TakeWalk(Walk& walk);
  std::unordered_map<int, FileChangeStamp> DataFileStamps(const std::string& folder) const;
  void ForgetChangedFiles(const std::unordered_map<int, FileChangeStamp>& stamps, int version);
  void KeepSettledFiles(const std::unordered_map<int, FileChangeStamp>& before, const std::string& folder);
  const SiteListNode* Known(const Place& place) const;
  std::size_t KeptPrefix(const std::vector<Place>& order, const std::vector<SiteListNode>& fresh,
                         const std::vector<std::size_t>& freshAt) const;

  SiteSettings settings_;
  CSiteDatabaseWatch watch_;
  std::vector<SiteListNode> sites_;
  std::vector<Place> order_;  // where each listed site's record lies
  CSitePhoneIndex phones_;
  std::unordered_map<int, DataFileNodes> known_;  // by data file number
  int knownVersion_ = SiteHeaderInfo::kNoHeaderVersion;
  bool loaded_ = false;
  bool missedSites_ = false;  // the last walk could not read every site
  int holds_ = 0;
  bool lookedAtInHold_ = false;
  int loads_ = 0;
  int recordReads_ = 0;
};

}  // namespace korv
