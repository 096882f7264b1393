// A GSM modem: the Hayes modem with the SMS commands that the receiver uses at start-up
// (+CSCA? for the service centre, +CMGF for the message format) and a few neighbours.
#pragma once

#include <string>

#include "tools/linesim/ModemSim.h"

namespace korv::linesim {

struct GsmSettings {
  std::string smscNumber = "+447700900123";
  std::string model = "LINESIM GSM";
  int messageFormat = 0;  // +CMGF: 0 PDU, 1 text
};

class GsmSim : public ModemSim {
 public:
  GsmSim(ModemSettings modem, GsmSettings gsm, Faults faults);

  const std::string& SmscNumber() const { return gsm_.smscNumber; }
  int MessageFormat() const { return gsm_.messageFormat; }

 protected:
  bool ExtendedCommand(std::string_view command, std::string& info) override;

 private:
  bool SetCentre(std::string_view argument);

  GsmSettings gsm_;
};

}  // namespace korv::linesim
