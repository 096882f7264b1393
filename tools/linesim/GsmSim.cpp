/*
 * Adds the GSM answers to the modem's extended-command hook. ExecuteOne in the base hands over
 * each "+" command up to its next semicolon outside quotes, already upper-cased there, and a false
 * return makes the whole command line answer ERROR. The centre number and message format kept here
 * are what the getters read back.
 */
#include "tools/linesim/GsmSim.h"

namespace korv::linesim {

GsmSim::GsmSim(ModemSettings modem, GsmSettings gsm, Faults faults)
    : ModemSim(modem, faults), gsm_(std::move(gsm)) {}

bool GsmSim::ExtendedCommand(std::string_view command, std::string& info) {
  if (command == "+CSCA?") {
    // A number starting with '+' reports type 145; any other, the empty one included, reports 129.
    const int type = !gsm_.smscNumber.empty() && gsm_.smscNumber[0] == '+' ? 145 : 129;
    info += InfoLine("+CSCA: \"" + gsm_.smscNumber + "\"," + std::to_string(type));
    return true;
  }
  if (command.starts_with("+CSCA=")) return SetCentre(command.substr(6));
  if (command == "+CMGF=0" || command == "+CMGF=1") {
    // The last character is '0' or '1', so subtracting '0' gives the format as 0 or 1.
    gsm_.messageFormat = command.back() - '0';
    return true;
  }
  if (command == "+CMGF?") {
    info += InfoLine("+CMGF: " + std::to_string(gsm_.messageFormat));
    return true;
  }
  if (command == "+CMGF=?") {
    info += InfoLine("+CMGF: (0,1)");
    return true;
  }
  if (command == "+CGMM") {
    info += InfoLine(gsm_.model);
    return true;
  }
  if (command == "+CSQ") {
    info += InfoLine("+CSQ: 21,0");
    return true;
  }
  if (command == "+CPIN?") {
    info += InfoLine("+CPIN: READY");
    return true;
  }
  return false;
}

// The argument must open with a quote and hold a closing one; only the text between them is
// stored, so "+CSCA=\"+4477\",145" stores +4477 and ignores ",145", while "+CSCA=\"\"" stores an
// empty number.
bool GsmSim::SetCentre(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '"') return false;
  const std::size_t close = argument.find('"', 1);
  if (close == std::string_view::npos) return false;
  gsm_.smscNumber = std::string(argument.substr(1, close - 1));
  return true;
}

}  // namespace korv::linesim
