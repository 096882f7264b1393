#include "app/core/SiteReadAhead.h"

#include <memory>

#include "app/core/WorkCrew.h"

namespace korv {

std::vector<std::optional<PlainSiteFacts>> ReadPlannedSites(const CSiteDatabase& database,
                                                            std::span<const CSiteDatabase::PlannedRead> plans,
                                                            const COfficeList& offices, const SiteSettings& settings,
                                                            CWorkCrew& crew) {
  std::vector<std::optional<PlainSiteFacts>> facts(plans.size());
  const unsigned workers = crew.Size();
  crew.Run([&](unsigned k) {
    auto record = std::make_unique<SiteRecord>();
    const std::size_t end = PartStart(plans.size(), workers, k + 1);
    for (std::size_t n = PartStart(plans.size(), workers, k); n < end; ++n) {
      // ReadPlanned and PlainFactsOf change nothing but their own results.
      if (database.ReadPlanned(plans[n], *record) == 0) facts[n] = PlainFactsOf(*record, offices, settings);
    }
  });
  return facts;
}

}  // namespace korv
