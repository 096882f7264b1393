/*
 * Picks the data folder for a call request from the site's group and the call-program status files
 * for that group in both folders. The group comes from a lookup; the one made here opens the site
 * database for each request. Statuses live in a map keyed by status-file path, so each group and
 * folder keeps its counter history from one request to the next.
 */
#include "app/core/CallFolderChoice.h"

#include <vector>

#include "store/files/FixedText.h"
#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteRecord.h"

namespace korv {

SiteGroupLookup SiteGroupFromDatabase(SiteSettings settings) {
  return [settings = std::move(settings)](std::string_view siteId) -> std::optional<std::string> {
    // Each lookup opens and closes the database, so nothing is held between requests. A ReadSite
    // result other than 0 counts as not found.
    std::vector<std::uint8_t> record(kSiteRecordSize);
    CSiteDatabase database(settings);
    database.OpenLoggerDatabase(settings.dataFolder, false);
    const bool found = database.ReadSite(siteId, record) == 0;
    database.Close();
    if (!found) return std::nullopt;
    return ReadFixedText(record, SiteField::siteGroup, SiteField::siteGroupSize);
  };
}

CCallFolderChooser::CCallFolderChooser(std::string dataFolder, SecondFolderSettings settings)
    : dataFolder_(std::move(dataFolder)), settings_(std::move(settings)) {}

CCallProgramStatus& CCallFolderChooser::StatusOf(const std::string& folder, std::string_view group) {
  CCallProgramStatus status(group, folder);
  // try_emplace keeps an existing status for the path and drops the new one, so the noted counter
  // and time survive; a path seen for the first time starts unobserved.
  return statuses_.try_emplace(status.Path(), std::move(status)).first->second;
}

const CCallProgramStatus* CCallFolderChooser::Status(const std::string& folder, std::string_view group) const {
  auto it = statuses_.find(CCallProgramStatus(group, folder).Path());
  return it == statuses_.end() ? nullptr : &it->second;
}

const std::string& CCallFolderChooser::ChooseDataFolder(std::string_view siteId) {
  // With no second folder, a second folder equal to the first, or no lookup, there is nothing to
  // choose between.
  if (!settings_.enabled || settings_.secondDataFolder.empty() || settings_.secondDataFolder == dataFolder_ ||
      !settings_.siteGroup) {
    return dataFolder_;
  }
  std::optional<std::string> group = settings_.siteGroup(siteId);
  if (!group) return dataFolder_;
  CCallProgramStatus& first = StatusOf(dataFolder_, *group);
  CCallProgramStatus& second = StatusOf(settings_.secondDataFolder, *group);
  // Both statuses are read before they are compared, and each read may repeat while its state is
  // 0.
  first.ReadWithRepeats(settings_.wait);
  second.ReadWithRepeats(settings_.wait);
  return PreferSecondFolder(first.State(), first.Counter(), second.State(), second.Counter())
             ? settings_.secondDataFolder
             : dataFolder_;
}

}  // namespace korv
