#pragma once
// The alarm list's sites from the logger site database of the data folder (its local copy when
// the folder is on another device). Each lookup opens and closes the database, so a change made
// by the suite's site editor is seen at once; within a batch (one load of the alarm store) each
// site is read once.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/AlarmSiteLookup.h"
#include "store/exports/OfficeList.h"
#include "store/sites/SiteLocalCopy.h"
#include "store/sites/SiteSettings.h"

namespace korv {

class CSiteDatabaseLookup : public IAlarmSiteLookup {
 public:
  // Reads the office list of the data folder (the remote mode lists only sites of its offices).
  // localCopy: the machine as the local database copy sees it (none: the real one).
  explicit CSiteDatabaseLookup(SiteSettings settings, LocalCopyEnvironment* localCopy = nullptr);

  bool FindSite(std::string_view siteId, std::uint8_t channel, Bytes siteRecord, AlarmSiteFacts& facts) override;
  void BeginBatch() override;
  void EndBatch() override;

  int DatabaseReads() const { return databaseReads_; }

 private:
  struct CachedSite {
    bool found = false;
    std::vector<std::uint8_t> record;
  };
  bool ReadFromDatabase(std::string_view siteId, Bytes siteRecord);
  std::string ChannelName(ConstBytes site, std::uint8_t channel) const;
  void FillFacts(ConstBytes site, std::uint8_t channel, AlarmSiteFacts& facts) const;

  SiteSettings settings_;
  LocalCopyEnvironment* localCopy_;
  COfficeList offices_;
  std::vector<std::uint8_t> scratch_;  // the record of a lookup whose caller does not want it
  bool batch_ = false;
  std::map<std::string, CachedSite, std::less<>> cache_;
  int databaseReads_ = 0;
};

}  // namespace korv
