/*
 * Turns parsed options into the simulated line device and the logger settings, and loads a report
 * file's raw bytes.
 */
#include "tools/linesim/SimSetup.h"

#include <fstream>
#include <iterator>

#include "tools/linesim/GsmSim.h"
#include "tools/linesim/ModemSim.h"
#include "tools/linesim/PadSim.h"
#include "tools/linesim/ProtocolLoggerSim.h"

namespace korv::linesim {

std::unique_ptr<LineDevice> MakeDevice(const Options& options) {
  ModemSettings modem;
  modem.ringPeriodMs = options.ringPeriodMs;
  modem.handshakeMs = options.handshakeMs;
  switch (options.device) {
    case DeviceKind::Hayes:
      // A negative answerRings means none was given, so each device picks its own default: 0 here,
      // 1 for the GSM modem below.
      modem.answerRings = options.answerRings >= 0 ? options.answerRings : 0;
      return std::make_unique<ModemSim>(modem, options.faults);
    case DeviceKind::Gsm: {
      // The receiver never sets S0 on a GSM line: such a modem is set up to answer beforehand.
      modem.answerRings = options.answerRings >= 0 ? options.answerRings : 1;
      GsmSettings gsm;
      gsm.smscNumber = options.smscNumber;
      return std::make_unique<GsmSim>(modem, gsm, options.faults);
    }
    case DeviceKind::Pad:
      return std::make_unique<PadSim>(PadSettings{options.handshakeMs}, options.faults);
    case DeviceKind::Logger:
      return std::make_unique<ProtocolLoggerSim>(options.faults);
  }
  // Reached only when options.device holds a value outside the listed kinds.
  return nullptr;
}

LoggerSettings MakeLoggerSettings(const Options& options, std::string report) {
  LoggerSettings settings;
  settings.mode = options.mode;
  settings.firstCallMs = options.firstCallMs;
  settings.everyMs = options.everyMs;
  settings.maxCalls = options.maxCalls;
  settings.hangUpAfterBytes = options.hangUpAfterBytes;
  // Computed before report is moved into settings; a 300-byte report with hangUpEarly hangs up
  // after 150 bytes, overriding any explicit count.
  if (options.hangUpEarly) settings.hangUpAfterBytes = static_cast<long>(report.size() / 2);
  settings.report = std::move(report);
  return settings;
}

bool ReadReportFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Only a stream failure counts as an error; an empty file succeeds with empty bytes.
  return !in.bad();
}

}  // namespace korv::linesim
