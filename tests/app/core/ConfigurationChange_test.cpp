// A configuration change restarts the program only when the sessions or the stores would have to
// be made again: another data folder, default site group or (outside remote mode) port table.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/core/AlarmList.h"
#include "app/core/ConfigurationChange.h"

namespace korv {
namespace {

// A settings edit applied to a copy of Current, with the expected restart answer outside remote
// mode and inside it.
struct ChangeCase {
  std::string name;
  std::function<void(SettingsRecord&)> change;
  bool restartNormal;
  bool restartRemote;
};

SettingsRecord Current() {
  // Zero-initialised, so every field a change leaves alone is equal in both records.
  SettingsRecord r{};
  SetSettingText(r, SettingsField::dataFolder, "/srv/telemetry/DATA");
  SetSettingText(r, SettingsField::defaultSiteGroup, "NORTH");
  // Port 0 has an entry, so the speed and device cases have something to change.
  SetPortTableEntry(r, 0, {1, 4, 0});
  SetSettingU8(r, SettingsField::shortSplash, 0);
  return r;
}

class RestartDecision : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RestartDecision, FollowsWhatTheSessionsAndStoresAreMadeFrom) {
  const SettingsRecord current = Current();
  SettingsRecord fresh = current;
  GetParam().change(fresh);
  EXPECT_EQ(ConfigurationNeedsRestart(fresh, current, kModeNormal), GetParam().restartNormal);
  // Service mode must answer as normal mode does; only remote mode differs.
  EXPECT_EQ(ConfigurationNeedsRestart(fresh, current, kModeService), GetParam().restartNormal);
  EXPECT_EQ(ConfigurationNeedsRestart(fresh, current, kModeRemote), GetParam().restartRemote);
}

// The folder text is compared case-sensitively, so a case-only change restarts. Bytes 100 past the
// folder field's start, beyond its text, do not count. Neither do a port's init text, the mail
// host or the splash flag. Switching on port 31, or changing port 0's speed or device, restarts
// outside remote mode only.
INSTANTIATE_TEST_SUITE_P(
    Changes, RestartDecision,
    ::testing::Values(
        ChangeCase{"Nothing", [](SettingsRecord&) {}, false, false},
        ChangeCase{"DisplayOnly", [](SettingsRecord& r) { SetSettingU8(r, SettingsField::shortSplash, 1); }, false, false},
        ChangeCase{"MailServer", [](SettingsRecord& r) { SetSettingText(r, SettingsField::smtpHost, "mail.local"); },
                   false, false},
        ChangeCase{"DataFolder", [](SettingsRecord& r) { SetSettingText(r, SettingsField::dataFolder, "/srv/other"); },
                   true, true},
        ChangeCase{"DataFolderCaseOnly",
                   [](SettingsRecord& r) { SetSettingText(r, SettingsField::dataFolder, "/srv/telemetry/data"); }, true,
                   true},
        ChangeCase{"SiteGroup", [](SettingsRecord& r) { SetSettingText(r, SettingsField::defaultSiteGroup, "SOUTH"); },
                   true, true},
        ChangeCase{"BytesAfterTheDataFolderText",
                   [](SettingsRecord& r) { WriteU8(r, SettingsField::dataFolder.offset + 100, 'x'); }, false, false},
        ChangeCase{"PortSwitchedOn", [](SettingsRecord& r) { SetPortTableEntry(r, 31, {1, 4, 9}); }, true, false},
        ChangeCase{"PortSpeed", [](SettingsRecord& r) { SetPortTableEntry(r, 0, {1, 5, 0}); }, true, false},
        ChangeCase{"PortDevice", [](SettingsRecord& r) { SetPortTableEntry(r, 0, {1, 4, 8}); }, true, false},
        ChangeCase{"PortInitTextOnly", [](SettingsRecord& r) { SetPortInitText(r, 0, "ATS0=2"); }, false, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace korv
