/*
 * Compares the settings that are read only at start to decide whether a change needs a restart.
 */
#include "app/core/ConfigurationChange.h"

#include <algorithm>

#include "app/core/AlarmList.h"

namespace korv {

bool ConfigurationNeedsRestart(const SettingsRecord& fresh, const SettingsRecord& current, int programMode) {
  for (FieldSpec text : {SettingsField::dataFolder, SettingsField::defaultSiteGroup}) {
    if (SettingText(fresh, text) != SettingText(current, text)) return true;
  }
  if (programMode == kModeRemote) return false;
  const ConstBytes a = FieldBytes(fresh, SettingsField::portTable);
  const ConstBytes b = FieldBytes(current, SettingsField::portTable);
  // The four-iterator equal also reports tables of different lengths as changed.
  return !std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace korv
