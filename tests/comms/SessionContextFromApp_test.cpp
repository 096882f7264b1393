#include "comms/SessionContextFromApp.h"

#include <gtest/gtest.h>

#include "store/settings/AppSettings.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SettingsTestWorld.h"
#include "store/text/LanguageTable.h"

namespace korv {
namespace {

// The sessions read the program's own settings record, texts and clock, not copies of them.
TEST(SessionContextFromApp, GivesTheProgramsRecordTextsAndClock) {
  test::ScratchFolder dir;
  CAppSettings app(test::PinnedSettingsEnvironment(dir.Path()));
  CLanguageTable texts;
  const SessionContext context = SessionContextFromApp(app, texts);
  EXPECT_EQ(context.settings, &app.GetRecord());
  EXPECT_EQ(context.texts, &texts);
  ASSERT_TRUE(context.programSeconds);
  EXPECT_EQ(context.programSeconds(), app.GetLocalTime(nullptr, 0));
}

}  // namespace
}  // namespace korv
