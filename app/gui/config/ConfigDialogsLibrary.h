#pragma once
// The program's own configuration library: its dialogs edit a settings object of their own,
// loaded from the files, and write molvey.cfg and Korvane.cfg through that object's writers. The
// settings object the program passes is never changed, so the program can compare the files'
// new values with the ones it runs on. A user without the right to change the configuration
// sees every dialog read-only. A settings file that could not be written is told in a box, and
// the entry then answers 0.

#include <QDialog>
#include <functional>

#include "platform/config/ConfigurationLibrary.h"

namespace korv {

class CConfigDialogsLibrary : public IConfigurationLibrary {
 public:
  // Runs a dialog modally and answers QDialog::Accepted or Rejected; tests fill the dialog
  // instead of showing it.
  using DialogRunner = std::function<int(QDialog&)>;

  explicit CConfigDialogsLibrary(DialogRunner run = {}, QWidget* parent = nullptr);

  void InitialiseUserDatabasePath(CUserStore& users, CAppSettings& settings) override;
  int DisplayDatabasePath(CAppSettings& settings, const ConfigurationBlock& block, const std::uint8_t* rights,
                          int reserved) override;
  int DisplayKorvaneSimple(CAppSettings& settings, const ConfigurationBlock& block, const std::uint8_t* rights,
                           int reserved) override;
  int DisplayKorvaneAdvanced(CAppSettings& settings, const ConfigurationBlock& block, const std::uint8_t* rights,
                             int reserved) override;
  int DisplayRemoteKorvaneSimple(CAppSettings& settings, const ConfigurationBlock& block, const std::uint8_t* rights,
                                 int reserved) override;
  int DisplayRemoteKorvaneAdvanced(CAppSettings& settings, const ConfigurationBlock& block,
                                   const std::uint8_t* rights, int reserved) override;
  std::string GetVersion() override;

 private:
  bool Accepted(QDialog& dialog, const std::uint8_t* rights);
  int ShowPorts(const CAppSettings& settings, bool withPorts, const std::uint8_t* rights);
  int ShowAdvanced(const CAppSettings& settings, const std::uint8_t* rights);
  int Saved(CAppSettings& edit);

  DialogRunner run_;
  QWidget* parent_;
};

}  // namespace korv
