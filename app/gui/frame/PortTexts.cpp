/*
 * Maps a port's device type and its open result to language text numbers, then reads those texts
 * from the table. The error text also gets the port's name through the safe formatter.
 */
#include "app/gui/frame/PortTexts.h"

#include "store/text/LanguageTable.h"
#include "store/text/SafeFormat.h"

namespace korv {

int DeviceTypeTextNumber(int deviceType) {
  switch (deviceType) {
    case 0: return 51;
    case 1: return 52;
    case 2: return 53;
    case 3: return 34;
    case 4: return 35;
    case 5: return 36;
    case 7: return 32;
    case 8: return 54;
    case 9: return 53;  // the GSM modem the sessions start with the SMS set-up, not "unknown"
    case 17: return 749;
    default: return 37;
  }
}

int PortErrorTextNumber(int openResult) {
  if (openResult == -2) return 560;
  if (openResult == -3) return 561;
  if (openResult == -4) return 562;
  // This run gives one text per result: -5 maps to 552, -8 to 555 and -11 to 558. -12 and every
  // other result fall outside the run.
  if (openResult <= -5 && openResult >= -11) return 552 + (-5 - openResult);
  if (openResult == -12) return 559;
  return 563;
}

std::string DeviceTypeText(const CLanguageTable& texts, int deviceType) {
  return texts.GetText(DeviceTypeTextNumber(deviceType));
}

// Port indexes count from 0 but the name counts from 1, so port 0 is filled in as "Comm1".
std::string PortErrorText(const CLanguageTable& texts, int port, int openResult) {
  return SafeFormat(texts.GetText(PortErrorTextNumber(openResult)), {"Comm" + std::to_string(port + 1)});
}

}  // namespace korv
