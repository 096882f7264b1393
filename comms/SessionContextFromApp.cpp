/*
 * Builds a session context that points at the settings record and the language texts, with a clock
 * lambda that keeps a reference to the settings.
 */
#include "comms/SessionContextFromApp.h"

#include "store/settings/AppSettings.h"

namespace korv {

SessionContext SessionContextFromApp(const CAppSettings& app, const CLanguageTable& texts) {
  SessionContext context;
  context.settings = &app.GetRecord();
  context.texts = &texts;
  context.programSeconds = [&app] { return app.GetLocalTime(nullptr, 0); };
  return context;
}

}  // namespace korv
