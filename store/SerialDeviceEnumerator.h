#pragma once
// The serial devices present on this machine, as texts that name their COM port, e.g.
// "FTDI FT232R USB UART (COM3)". The port names of the settings are completed from them.

#include <string>
#include <vector>

#include "store/PortMap.h"

namespace korv {

class SerialDeviceEnumerator {
 public:
  virtual ~SerialDeviceEnumerator() = default;
  // 0 when the devices could be listed (the texts may still be none), else a negative status.
  virtual int List(std::vector<std::string>& deviceTexts) = 0;
};

constexpr int kDeviceListFailed = -6;

// Reads <root>/class/tty/*/device: every tty with a device behind it, except UART slots whose
// type is 0 (no chip answers there). Each text is "<maker> <product>" (USB), "Communications
// Port" (a UART) or the driver's name, and, in brackets, the COM port that the port map gives
// the device, or the device path when none does.
class SysfsSerialEnumerator : public SerialDeviceEnumerator {
 public:
  explicit SysfsSerialEnumerator(CPortMap map, std::string sysRoot = "/sys");
  int List(std::vector<std::string>& deviceTexts) override;

 private:
  std::string Describe(const std::string& ttyFolder) const;

  CPortMap map_;
  std::string sysRoot_;
};

}  // namespace korv
