/*
 * Reads the planned sites side by side: crew worker k takes the plans from PartStart(k) up to
 * PartStart(k + 1), reads each into a record of its own, and keeps facts only for sites found,
 * each result at its plan's index.
 */
#include "app/core/SiteReadAhead.h"

#include <memory>

#include "app/core/WorkCrew.h"

namespace korv {

std::vector<PlannedSiteFacts> ReadPlannedSites(const CSiteDatabase& database,
                                               std::span<const CSiteDatabase::PlannedRead> plans,
                                               const COfficeList& offices, const SiteSettings& settings,
                                               CWorkCrew& crew) {
  // Sized before Run, so workers only write their own slots and the vector never grows during the
  // pass.
  std::vector<PlannedSiteFacts> sites(plans.size());
  const unsigned workers = crew.Size();
  crew.Run([&](unsigned k) {
    // One record per worker, so no two workers share a read buffer.
    auto record = std::make_unique<SiteRecord>();
    const std::size_t end = PartStart(plans.size(), workers, k + 1);
    for (std::size_t n = PartStart(plans.size(), workers, k); n < end; ++n) {
      // ReadPlanned and PlainFactsOf change nothing but their own results.
      sites[n].read = database.ReadPlanned(plans[n], *record);
      if (sites[n].read == kSiteFound) sites[n].facts = PlainFactsOf(*record, offices, settings);
    }
  });
  return sites;
}

}  // namespace korv
