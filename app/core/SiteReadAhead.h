#pragma once
// The records of the sites a load meets for the first time, read side by side: the lookup plans
// each read in order on its own thread (see CSiteDatabase::PlanRead), the load's crew reads and
// takes apart the records, and the lookup keeps the answers in order again.

#include <span>
#include <vector>

#include "app/core/PlainSiteFacts.h"
#include "store/sites/SiteDatabase.h"

namespace korv {

class COfficeList;
class CWorkCrew;

// One planned read: what ReadPlanned answered, and the facts of the record it found.
struct PlannedSiteFacts {
  int read = kSiteNotFound;
  PlainSiteFacts facts;  // only when read is kSiteFound
};

// Each plan's read, each worker of the crew reading its share of the plans into a record of its
// own. Nothing but the workers' own shares changes.
std::vector<PlannedSiteFacts> ReadPlannedSites(const CSiteDatabase& database,
                                               std::span<const CSiteDatabase::PlannedRead> plans,
                                               const COfficeList& offices, const SiteSettings& settings,
                                               CWorkCrew& crew);

}  // namespace korv
