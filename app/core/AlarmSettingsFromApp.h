#pragma once
// The alarm core's settings taken from the program's settings object at the moment of the call.

#include "app/core/AlarmExchange.h"
#include "app/core/AlarmList.h"

namespace korv {

class CAppSettings;

// The list's folders, mirror switch, date format, phone digit count and clock. The clock reads
// the settings object at every call, so it must outlive the list.
AlarmListSettings AlarmListSettingsFromApp(const CAppSettings& app, int mode);

SiteIdWidths SiteIdWidthsFromApp(const CAppSettings& app);

}  // namespace korv
