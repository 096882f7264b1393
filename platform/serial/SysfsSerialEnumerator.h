#pragma once
// This machine's serial devices, read from sysfs.

#include <string>
#include <vector>

#include "platform/serial/PortMap.h"
#include "store/settings/SerialDeviceEnumerator.h"

namespace korv {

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

// The COM port names completed with this machine's devices (sysfs, with comports.map of the
// current folder). The program gives this to its settings environment as comPortNames.
std::vector<std::string> SystemComPortNames(int count);

}  // namespace korv
