/*
 * With office forwarding on and a list given, a site qualifies only through an office that is
 * enabled, flagged in the site and present.
 */
#include "store/sites/SiteOffices.h"

#include "store/exports/OfficeList.h"
#include "store/sites/SiteRecord.h"

namespace korv {

bool SiteHasForwardOffice(ConstBytes site, const COfficeList* offices, const SiteSettings& settings) {
  if (settings.useOffices != 1 || offices == nullptr) return true;
  for (int i = 0; i < kSiteOffices; ++i) {
    if (settings.officeEnabled[i] == 1 && ReadU8(site, SiteField::officeFlags + i) == 1 &&
        offices->IsOfficePresent(i)) {
      return true;
    }
  }
  return false;
}

}  // namespace korv
