// Command-line options of the line simulator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/linesim/LineDevice.h"
#include "tools/linesim/LoggerSim.h"

namespace korv::linesim {

enum class DeviceKind { Hayes, Gsm, Pad, Logger };

struct Options {
  DeviceKind device = DeviceKind::Hayes;
  std::string tty;             // empty: a new pseudo-terminal
  std::string link;            // a symbolic link to the device path, for a fixed port map
  CallMode mode = CallMode::ReportU;
  std::string reportFile;      // empty: the built-in sample report
  Millis firstCallMs = 2000;
  Millis everyMs = 0;
  int maxCalls = 0;
  int answerRings = -1;        // -1: 0 for a plain modem, 1 for a GSM modem
  Millis ringPeriodMs = 6000;
  Millis handshakeMs = 1000;
  std::string smscNumber = "+447700900123";
  Faults faults;
  Millis noisePeriodMs = 0;
  std::uint32_t noiseSeed = 1;
  bool hangUpEarly = false;
  long hangUpAfterBytes = -1;
  Millis quitAfterMs = 0;
  bool exitWhenDone = false;
  bool trace = false;
  bool help = false;
};

// Parses the arguments after the program name; nullopt with `error` on a bad one.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
std::string UsageText();

}  // namespace korv::linesim
