// Builds the equipment and the logger that the options describe.
#pragma once

#include <memory>
#include <string>

#include "tools/linesim/LineDevice.h"
#include "tools/linesim/LoggerSim.h"
#include "tools/linesim/Options.h"

namespace korv::linesim {

std::unique_ptr<LineDevice> MakeDevice(const Options& options);
LoggerSettings MakeLoggerSettings(const Options& options, std::string report);
// The report file's bytes as they are; false when it cannot be read.
bool ReadReportFile(const std::string& path, std::string& bytes);

}  // namespace korv::linesim
