#pragma once
// The suite's configuration library: the dialogs that change the settings files (molvey.cfg and
// Korvane.cfg) and the data folder. The program calls its seven entries synchronously and reads
// nothing back from the objects it passes: after a display entry answers nonzero it loads the
// files again. The entries never change the settings object they are given; they write the files.
//
// The program's own dialogs stand behind this interface (app/gui/config); tests give a fake.

#include <cstdint>
#include <string>

namespace korv {

class CAppSettings;
class CUserStore;

// What the program tells the library about itself when it shows a dialog.
struct ConfigurationBlock {
  int programMode = 0;  // 0 normal, 1 service, 2 remote
};

class IConfigurationLibrary {
 public:
  virtual ~IConfigurationLibrary() = default;

  // After a logon whose rights allow the start, once the logon's data path has been saved.
  virtual void InitialiseUserDatabasePath(CUserStore& users, CAppSettings& settings) = 0;

  // Each display entry answers 0 when cancelled, nonzero when it has written the settings files.
  // rights: the user's 12,000 rights bytes, or null when no rights are loaded. A user whom they do
  // not allow to change the configuration (RightsAllowConfiguration) sees the settings and cannot
  // change them: the entry answers 0 and writes nothing.
  virtual int DisplayDatabasePath(CAppSettings& settings, const ConfigurationBlock& block,
                                  const std::uint8_t* rights, int reserved) = 0;
  virtual int DisplayKorvaneSimple(CAppSettings& settings, const ConfigurationBlock& block,
                                   const std::uint8_t* rights, int reserved) = 0;
  virtual int DisplayKorvaneAdvanced(CAppSettings& settings, const ConfigurationBlock& block,
                                     const std::uint8_t* rights, int reserved) = 0;
  virtual int DisplayRemoteKorvaneSimple(CAppSettings& settings, const ConfigurationBlock& block,
                                         const std::uint8_t* rights, int reserved) = 0;
  virtual int DisplayRemoteKorvaneAdvanced(CAppSettings& settings, const ConfigurationBlock& block,
                                           const std::uint8_t* rights, int reserved) = 0;

  // The library's version, shown in the About box.
  virtual std::string GetVersion() = 0;
};

// Whether the user may change the configuration: right 1 of this program's rights section, the
// operator's right (the one that acknowledges and deletes alarms); every user holds right 4, the
// right to run the program, so it cannot tell a viewer from an operator. Without rights loaded
// (no logon required) everyone may.
bool RightsAllowConfiguration(const std::uint8_t* rights);

// The display entry for a program mode: the remote ones in remote mode.
int DisplayConfiguration(IConfigurationLibrary& library, bool advanced, CAppSettings& settings,
                         const ConfigurationBlock& block, const std::uint8_t* rights);

}  // namespace korv
