#pragma once
// The site settings of the running program: its settings object and language table.

#include "store/sites/SiteSettings.h"

namespace korv {

class CAppSettings;
class CLanguageTable;

SiteSettings SiteSettingsFromApp(const CAppSettings& app, const CLanguageTable& texts);

// From the program's one settings object and language table.
SiteSettings CurrentSiteSettings();

}  // namespace korv
