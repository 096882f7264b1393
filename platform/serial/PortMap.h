#pragma once
// Which Linux device stands behind each COM port of the settings. By default COMn is
// /dev/ttyS(n-1); a plain-text file comports.map in the working folder overrides single ports,
// one a line: "COM3=/dev/ttyUSB0". Blank lines and lines starting with '#' or ';' are skipped,
// as are lines that do not name a port or do not give an absolute device path.

#include <map>
#include <optional>
#include <string>

namespace korv {

class CPortMap {
 public:
  static constexpr const char* kFileName = "comports.map";

  CPortMap() = default;
  // Reads comports.map from folder (the current folder when empty); a missing file leaves the
  // defaults.
  static CPortMap Load(const std::string& folder = {});
  static CPortMap FromText(const std::string& text);

  // The device of COMn (n from 1); empty for n below 1.
  std::string DevicePath(int portNumber) const;
  // The COM port number whose device this is, if any port uses it.
  std::optional<int> PortFor(const std::string& devicePath) const;
  const std::map<int, std::string>& Overrides() const { return overrides_; }

 private:
  std::map<int, std::string> overrides_;
};

// "COM12" (any case, blanks around) gives 12; anything else nothing.
std::optional<int> ParseComPortName(const std::string& text);

}  // namespace korv
