#pragma once
// The texts the frame shows for a port: its device type, and why it failed to open.

#include <string>

namespace korv {

class CLanguageTable;

// The language text number of a device type of the port table.
int DeviceTypeTextNumber(int deviceType);
// The language text number of a failed port's open result.
int PortErrorTextNumber(int openResult);

std::string DeviceTypeText(const CLanguageTable& texts, int deviceType);
// The error text filled with the port's name "Comm<n>" (port index from 0). Translators edit
// these texts, so they go through the safe formatter.
std::string PortErrorText(const CLanguageTable& texts, int port, int openResult);

}  // namespace korv
