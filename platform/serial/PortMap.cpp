/*
 * Maps COM port numbers to Linux device paths and back. Load reads comports.map and passes its
 * text to FromText, which keeps only valid "COMn=/path" lines as overrides. DevicePath and PortFor
 * both look at the overrides first and fall back to /dev/ttyS with the number less one.
 */
#include "platform/serial/PortMap.h"

#include <cctype>
#include <sstream>

#include "store/files/FolderJoin.h"
#include "store/files/PathLookup.h"
#include "store/files/WholeFile.h"

namespace korv {

namespace {

constexpr int kMaxPortNumber = 255;
constexpr const char* kDefaultPrefix = "/dev/ttyS";

std::string Trim(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<int> ParseComPortName(const std::string& text) {
  std::string name = Trim(text);
  // The length limit of 4 to 6 allows one to three digits, so the number cannot overflow. "COM007"
  // gives 7; "COM0" and "COM256" fail the range check below.
  if (name.size() < 4 || name.size() > 6 || !EqualsNoCase(name.substr(0, 3), "COM")) return std::nullopt;
  int number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
    number = number * 10 + (name[i] - '0');
  }
  // Only ports 1 to 255 are accepted.
  if (number < 1 || number > kMaxPortNumber) return std::nullopt;
  return number;
}

CPortMap CPortMap::FromText(const std::string& text) {
  CPortMap map;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::optional<int> port = ParseComPortName(line.substr(0, eq));
    std::string device = Trim(line.substr(eq + 1));
    // A later line for the same port replaces an earlier one; a device that does not start with
    // '/' drops the line.
    if (port && !device.empty() && device[0] == '/') map.overrides_[*port] = device;
  }
  return map;
}

CPortMap CPortMap::Load(const std::string& folder) {
  const WholeFile file = ReadWholeFilePlain(JoinFolder(folder, kFileName));
  // A missing or unreadable file gives an empty map, so every port keeps its default device.
  if (!file.Ok()) return CPortMap();
  return FromText(std::string(file.bytes.begin(), file.bytes.end()));
}

std::string CPortMap::DevicePath(int portNumber) const {
  if (portNumber < 1) return {};
  auto it = overrides_.find(portNumber);
  if (it != overrides_.end()) return it->second;
  // COM1 gives /dev/ttyS0 and COM4 gives /dev/ttyS3.
  return kDefaultPrefix + std::to_string(portNumber - 1);
}

std::optional<int> CPortMap::PortFor(const std::string& devicePath) const {
  // Overrides are searched in port order, so when two lines name the same device the lower port is
  // returned.
  for (const auto& [port, device] : overrides_) {
    if (device == devicePath) return port;
  }
  std::string prefix = kDefaultPrefix;
  if (devicePath.compare(0, prefix.size(), prefix) != 0 || devicePath.size() == prefix.size()) return std::nullopt;
  int number = 0;
  for (std::size_t i = prefix.size(); i < devicePath.size(); ++i) {
    // Checking the number before each multiplication stops a long run of digits from overflowing;
    // the parse gives up as soon as it passes 255.
    if (!std::isdigit(static_cast<unsigned char>(devicePath[i])) || number > kMaxPortNumber) return std::nullopt;
    number = number * 10 + (devicePath[i] - '0');
  }
  int port = number + 1;
  // /dev/ttyS2 gives COM3 unless COM3 is overridden, because that port then stands for another
  // device. /dev/ttyS254 gives 255; /dev/ttyS255 would give 256 and is refused.
  if (port > kMaxPortNumber || overrides_.count(port)) return std::nullopt;
  return port;
}

}  // namespace korv
