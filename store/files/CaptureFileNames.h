#pragma once
// The names of the two capture files a port's call leaves in the capture folder: the records the
// logger sent ("coma") and the raw bytes off the line ("comn"), each followed by the port index
// and a 0, two digits each. The engine writes them and the alarm core names them in its logs.

#include <string>

namespace korv {

std::string RecordsCaptureFileName(int port);
std::string RawCaptureFileName(int port);

}  // namespace korv
