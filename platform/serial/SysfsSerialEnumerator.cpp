/*
 * Lists the machine's serial devices from <sysRoot>/class/tty. It keeps the entries that have a
 * device link, sorts them by name, drops UART slots of type 0, and labels each entry with a sysfs
 * description and the COM port that the port map gives. SystemComPortNames builds such an
 * enumerator with comports.map from the current folder and completes the COM port names through
 * CComPortNames.
 */
#include "platform/serial/SysfsSerialEnumerator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "store/files/FolderEntries.h"
#include "store/settings/ComPortNames.h"

namespace korv {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxDeviceText = 255;
constexpr int kUpwardSearch = 4;  // levels above the tty's device where USB names are kept

std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Maker and product of the nearest device up the tree that names them (USB adapters, modems).
std::string ProductName(const fs::path& device) {
  std::error_code ec;
  // canonical resolves the symlink, so parent_path climbs the real device tree and not the class
  // folder.
  fs::path at = fs::canonical(device, ec);
  if (ec) return {};
  // The device itself and up to three of its parents are checked; the first one with a non-empty
  // product wins, and its maker is optional.
  for (int level = 0; level < kUpwardSearch && !at.empty(); ++level, at = at.parent_path()) {
    std::string product = ReadAttribute(at / "product");
    if (product.empty()) continue;
    std::string maker = ReadAttribute(at / "manufacturer");
    return maker.empty() ? product : maker + " " + product;
  }
  return {};
}

std::string DriverName(const fs::path& device) {
  std::error_code ec;
  fs::path driver = fs::read_symlink(device / "driver", ec);
  // Only the last component of the driver link's target is used.
  return ec ? std::string() : driver.filename().string();
}

}  // namespace

SysfsSerialEnumerator::SysfsSerialEnumerator(CPortMap map, std::string sysRoot)
    : map_(std::move(map)), sysRoot_(std::move(sysRoot)) {}

// USB adapters and modems name themselves; on-board UARTs (which carry a type) do not.
std::string SysfsSerialEnumerator::Describe(const std::string& ttyFolder) const {
  fs::path device = fs::path(ttyFolder) / "device";
  std::string name = ProductName(device);
  // Fallback order: USB product name, then the fixed UART text when a type attribute exists, then
  // the driver name, then a generic text.
  if (name.empty() && !ReadAttribute(fs::path(ttyFolder) / "type").empty()) name = "Communications Port";
  if (name.empty()) name = DriverName(device);
  if (name.empty()) name = "Serial port";
  return name;
}

int SysfsSerialEnumerator::List(std::vector<std::string>& deviceTexts) {
  deviceTexts.clear();
  std::error_code ec;
  std::vector<std::string> ttys;
  const bool listed = ForEachFolderEntry((fs::path(sysRoot_) / "class/tty").string(), [&](const fs::directory_entry& entry) {
    // Here exists answers false on error, so an entry that cannot be checked is skipped rather
    // than failing the list.
    if (fs::exists(entry.path() / "device", ec)) ttys.push_back(entry.path().filename().string());
    return true;
  });
  // Only an unlistable folder is an error; a folder with no devices answers 0 with an empty list.
  if (!listed) return kDeviceListFailed;
  // Sorting makes the output independent of the listing order. It is byte order, so "ttyS10" comes
  // before "ttyS2".
  std::sort(ttys.begin(), ttys.end());
  for (const std::string& tty : ttys) {
    std::string folder = (fs::path(sysRoot_) / "class/tty" / tty).string();
    // Only the exact text "0" is skipped; a tty without a type attribute is kept.
    if (ReadAttribute(fs::path(folder) / "type") == "0") continue;  // a UART slot with no chip
    std::string devicePath = "/dev/" + tty;
    std::optional<int> port = map_.PortFor(devicePath);
    std::string where = port ? "COM" + std::to_string(*port) : devicePath;
    // Only the description is cut to 255 characters, so the whole text with its bracketed port can
    // be longer.
    std::string text = Describe(folder).substr(0, kMaxDeviceText) + " (" + where + ")";
    deviceTexts.push_back(text);
  }
  return 0;
}

}  // namespace korv

namespace korv {

std::vector<std::string> SystemComPortNames(int count) {
  SysfsSerialEnumerator devices(CPortMap::Load());
  return CComPortNames(count, devices).Names();
}

}  // namespace korv
