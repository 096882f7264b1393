#include "store/sites/SiteListCache.h"

#include <algorithm>

#include "store/files/FolderJoin.h"
#include "store/sites/SiteLocalCopy.h"

namespace korv {
namespace {

constexpr const char* kLoggerDatabaseName = "loggerdb";

}  // namespace

std::vector<CSiteListCache::FileState> CSiteListCache::DatabaseState() const {
  std::vector<FileState> state;
  for (const DatabaseFileInfo& file : ListDatabaseFiles(settings_.dataFolder, kLoggerDatabaseName)) {
    state.push_back({file.realName, FileChangeStampOfPath(JoinFolder(settings_.dataFolder, file.realName))});
  }
  return state;
}

void CSiteListCache::Refresh() {
  std::vector<FileState> before = DatabaseState();
  if (loaded_ && before == loadedState_) return;
  sites_ = LoadSiteList(settings_);
  phones_ = CSitePhoneIndex(sites_, settings_.phoneDigits);
  ++loads_;
  // The load itself may change the database (a walk deletes the records of odd ids), and another
  // program may have changed it meanwhile: the list counts as current only for the state seen
  // after it, and only when that is the state seen before and every file's times lie a step
  // behind the clock (a change within the step may keep them); otherwise the next use loads again.
  std::vector<FileState> after = DatabaseState();
  loaded_ = after == before && std::all_of(after.begin(), after.end(),
                                           [](const FileState& file) { return StampIsSettled(file.stamp); });
  loadedState_ = std::move(after);
}

const std::vector<SiteListNode>& CSiteListCache::Sites() {
  Refresh();
  return sites_;
}

const SiteListNode* CSiteListCache::MatchSender(std::string_view sender) {
  Refresh();
  return phones_.FirstMatch(sender);
}

}  // namespace korv
