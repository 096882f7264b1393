#pragma once
// The site list of the stored-message intake, kept from one message to the next while the
// logger database is unchanged: every file of the database (index, data files, name file and
// change marker) is looked at for its size and times, and any difference loads the list again.
// A message at fifty thousand sites then costs a few file looks and one phone look-up instead
// of a walk over the whole database.

#include <string>
#include <string_view>
#include <vector>

#include "store/sites/SiteIndexMap.h"
#include "store/sites/SiteList.h"
#include "store/sites/SitePhoneIndex.h"
#include "store/sites/SiteSettings.h"

namespace korv {

class CSiteListCache {
 public:
  explicit CSiteListCache(SiteSettings settings) : settings_(std::move(settings)) {}
  CSiteListCache(const CSiteListCache&) = delete;
  CSiteListCache& operator=(const CSiteListCache&) = delete;

  // Other settings (another data folder, another count of phone digits): the next use loads
  // the list again.
  void SetSettings(SiteSettings settings) {
    settings_ = std::move(settings);
    loaded_ = false;
  }

  // The first listed site whose phone matches the sender (MatchSitePhone); none when no site
  // does or the sender is empty.
  const SiteListNode* MatchSender(std::string_view sender);
  const std::vector<SiteListNode>& Sites();
  int Loads() const { return loads_; }

 private:
  struct FileState {
    std::string name;
    FileChangeStamp stamp;
    bool operator==(const FileState&) const = default;
  };
  std::vector<FileState> DatabaseState() const;
  void Refresh();

  SiteSettings settings_;
  std::vector<SiteListNode> sites_;
  CSitePhoneIndex phones_;
  std::vector<FileState> loadedState_;
  bool loaded_ = false;
  int loads_ = 0;
};

}  // namespace korv
