#pragma once
// The name of a channel's sensor type: a language text for the built-in types, the name held
// in the type's own file "S%04d001.SOR" for types above 100.

#include <string>

#include "store/sites/SiteSettings.h"

namespace korv {

std::string GetSensorTypeName(int type, const SiteSettings& settings);

}  // namespace korv
