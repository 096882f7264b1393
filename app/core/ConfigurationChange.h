#pragma once
// Whether a configuration change needs the program to start again: the sessions are made from
// the port table, and the alarm store, the exchange file and the site lists from the data folder
// and the default site group, once at start. Everything else is read again in place.

#include "store/settings/SettingsRecord.h"

namespace korv {

// fresh: the settings as the configuration library wrote them; current: the ones in use.
// The data folder and the default site group are compared as texts, exactly; outside remote
// mode every byte of the port table too (a remote instance opens no port).
bool ConfigurationNeedsRestart(const SettingsRecord& fresh, const SettingsRecord& current, int programMode);

}  // namespace korv
