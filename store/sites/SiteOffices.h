#pragma once
// Whether a site's alarms may be forwarded under the office settings.

#include "store/files/ByteIO.h"
#include "store/sites/SiteSettings.h"

namespace korv {

class COfficeList;

// True when office forwarding is off or no office list is given; otherwise when some enabled
// office that the site belongs to is present (has a text).
bool SiteHasForwardOffice(ConstBytes site, const COfficeList* offices, const SiteSettings& settings);

}  // namespace korv
