#pragma once
// The serial devices present on this machine, as texts that name their COM port, e.g.
// "FTDI FT232R USB UART (COM3)". The port names of the settings are completed from them; the
// platform layer lists the real devices, tests give their own.

#include <string>
#include <vector>

namespace korv {

class SerialDeviceEnumerator {
 public:
  virtual ~SerialDeviceEnumerator() = default;
  // 0 when the devices could be listed (the texts may still be none), else a negative status.
  virtual int List(std::vector<std::string>& deviceTexts) = 0;
};

constexpr int kDeviceListFailed = -6;

}  // namespace korv
