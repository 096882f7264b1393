/*
 * Builds site settings with a fixed clock, a default group and numbered placeholder texts, and
 * makes site records by applying the store's defaults and then the given id, description and
 * phones. The small option builders each change a single field of a default-built
 * SiteEntryOptions.
 */
#pragma once
// Site settings pinned for tests (numbered texts, a fixed clock) and site records to store.

#include <memory>
#include <string>

#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteRecord.h"
#include "store/sites/SiteSettings.h"

namespace korv::test {

inline constexpr ProgramSeconds kSiteTestNow = 1700000000;  // 14 November 2023 22:13:20
// 1700006400 is 1700000000 + 6400: the next multiple of 86,400 seconds (19,676 whole days) after
// kSiteTestNow.
inline constexpr std::int32_t kSiteTestNextMidnight = 1700006400;  // 15 November 2023 00:00

inline SiteSettings TestSiteSettings(const std::string& dataFolder = {}, const std::string& workingFolder = {}) {
  SiteSettings s;
  s.dataFolder = dataFolder;
  s.workingFolder = workingFolder;
  s.defaultSiteGroup = "Group";
  s.text = [](int n) { return "Text " + std::to_string(n); };
  s.localSeconds = [] { return kSiteTestNow; };
  return s;
}

inline std::unique_ptr<SiteRecord> MakeSite(const SiteSettings& settings, const std::string& id,
                                            const std::string& description = {}, const std::string& phone1 = {},
                                            const std::string& phone2 = {}) {
  auto rec = std::make_unique<SiteRecord>();
  // The defaults are applied before the setters, so the id, description and phones given here win
  // over anything the defaults put in the same fields.
  SetSiteRecordDefaults(*rec, settings);
  SetSiteId(*rec, id);
  SetSiteDescription(*rec, description);
  SetSitePhones(*rec, phone1, phone2);
  return rec;
}

// Only dataFileNumber differs from a default-built option set; the same holds for deleted and
// checkDelta in the two builders below.
inline SiteEntryOptions InDataFile(int number) {
  SiteEntryOptions o;
  o.dataFileNumber = number;
  return o;
}
inline SiteEntryOptions DeletedEntry() {
  SiteEntryOptions o;
  o.deleted = true;
  return o;
}
inline SiteEntryOptions DamagedCheck() {
  SiteEntryOptions o;
  o.checkDelta = 1;
  return o;
}

}  // namespace korv::test
