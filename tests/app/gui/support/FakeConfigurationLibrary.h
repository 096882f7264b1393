#pragma once
// The configuration library for tests: records each call and answers what the test set; a
// display entry may also change the settings files, as the real dialogs would.

#include <functional>
#include <string>
#include <vector>

#include "platform/config/ConfigurationLibrary.h"
#include "store/settings/AppSettings.h"

namespace korv::test {

class FakeConfigurationLibrary : public IConfigurationLibrary {
 public:
  void InitialiseUserDatabasePath(CUserStore&, CAppSettings&) override { calls.push_back("InitialiseUserDatabasePath"); }
  int DisplayDatabasePath(CAppSettings& s, const ConfigurationBlock&, const std::uint8_t* r, int) override {
    return Display("DisplayDatabasePath", s, r);
  }
  int DisplayKorvaneSimple(CAppSettings& s, const ConfigurationBlock&, const std::uint8_t* r, int) override {
    return Display("DisplayKorvaneSimple", s, r);
  }
  int DisplayKorvaneAdvanced(CAppSettings& s, const ConfigurationBlock&, const std::uint8_t* r, int) override {
    return Display("DisplayKorvaneAdvanced", s, r);
  }
  int DisplayRemoteKorvaneSimple(CAppSettings& s, const ConfigurationBlock&, const std::uint8_t* r, int) override {
    return Display("DisplayRemoteKorvaneSimple", s, r);
  }
  int DisplayRemoteKorvaneAdvanced(CAppSettings& s, const ConfigurationBlock&, const std::uint8_t* r, int) override {
    return Display("DisplayRemoteKorvaneAdvanced", s, r);
  }
  std::string GetVersion() override { return version; }

  std::vector<std::string> calls;
  std::vector<bool> rightsGiven;
  int answer = 1;
  std::function<void(CAppSettings&)> change;  // what the dialog writes (to the files)
  std::string version = "V4.84";

  // The dialog writes molvey.cfg with this change, through a settings object of its own.
  void WillWrite(std::function<void(SettingsRecord&)> edit) {
    change = [edit](CAppSettings& passed) {
      CAppSettings copy(passed.Environment());
      copy.SetDefaultSettings();
      edit(copy.GetRecord());
      copy.LoadSettings(1);
    };
  }

 private:
  int Display(const char* entry, CAppSettings& settings, const std::uint8_t* rights) {
    calls.push_back(entry);
    rightsGiven.push_back(rights != nullptr);
    if (answer != 0 && change) change(settings);
    return answer;
  }
};

}  // namespace korv::test
