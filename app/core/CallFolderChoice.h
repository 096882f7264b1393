#pragma once
// The choice between the two data folders for a call request, when the second data folder is on
// and the caller asks for it: the request goes where the call program for the site's group is
// alive, judged by its status files in both folders (see CallProgramStatus.h). The statuses are
// kept from one request to the next, since "running" and "stalled" are judged over time.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/CallProgramStatus.h"
#include "store/sites/SiteSettings.h"
#include "store/time/BusyWait.h"

namespace korv {

// The group text of a site, none when the site is not in the database.
using SiteGroupLookup = std::function<std::optional<std::string>(std::string_view siteId)>;

struct SecondFolderSettings {
  bool enabled = false;         // the settings' second-data-folder flag
  std::string secondDataFolder;
  SiteGroupLookup siteGroup;    // none: no site is found, the first folder is used
  WaitEnvironment wait = DefaultWaitEnvironment();
};

// Reads the site's record from the logger database of the data folder (no local copy).
SiteGroupLookup SiteGroupFromDatabase(SiteSettings settings);

class CCallFolderChooser {
 public:
  CCallFolderChooser(std::string dataFolder, SecondFolderSettings settings);

  // The data folder whose "allusers" folder takes a request for the site.
  const std::string& ChooseDataFolder(std::string_view siteId);

  // The status kept for a group in one of the two folders (tests look at it).
  const CCallProgramStatus* Status(const std::string& folder, std::string_view group) const;

 private:
  CCallProgramStatus& StatusOf(const std::string& folder, std::string_view group);

  std::string dataFolder_;
  SecondFolderSettings settings_;
  std::map<std::string, CCallProgramStatus, std::less<>> statuses_;  // by file path
};

}  // namespace korv
