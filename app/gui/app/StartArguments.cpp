/*
 * Reads the start arguments: it checks the document argument and takes a logon either from the
 * command line or from a restart's hand-off, blanking passwords along the way.
 */
#include "app/gui/app/StartArguments.h"

#include <filesystem>
#include <fstream>

#include "platform/launcher/LogonHandOff.h"
#include "store/users/LogonArguments.h"
#include "store/users/SecretWipe.h"
#include "store/users/UserStore.h"

namespace korv {

bool DocumentArgumentOpens(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // Switches are skipped, and the loop returns at the first argument that is not a switch, so
    // only that one is checked.
    if (!arguments[i].empty() && arguments[i][0] == '-') continue;
    std::error_code error;
    return std::filesystem::is_regular_file(arguments[i], error) && std::ifstream(arguments[i], std::ios::binary).is_open();
  }
  return true;
}

StartLogon TakeStartLogon(int argc, char** argv) {
  const char* name = nullptr;
  const char* password = nullptr;
  StartLogon logon;
  {
    CUserStore parser;  // wipes what it took when it goes
    parser.ParseCommandLine(argv, argc, name, password);
    if (name) logon.name = name;
    if (password) logon.password = password;
  }
  ScrubPasswordArguments(argc, argv);
  std::optional<HandedLogon> handed = TakeHandedLogon();
  if (!logon.Given() && handed) {
    logon.name = std::move(handed->name);
    logon.password = std::move(handed->password);
  }
  // The handed password is wiped even when command-line arguments supplied the logon instead.
  if (handed) WipeText(handed->password);
  return logon;
}

}  // namespace korv
