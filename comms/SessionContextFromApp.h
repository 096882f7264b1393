#pragma once
// The one way the program's settings reach its port sessions: the settings record, the language
// texts and the settings' clock in program seconds (local time without offset).

#include "comms/PortSession.h"

namespace korv {

class CAppSettings;

// Both must outlive the sessions made with the context.
SessionContext SessionContextFromApp(const CAppSettings& app, const CLanguageTable& texts);

}  // namespace korv
