// molvey.cfg and Korvane.cfg of a world, made by the settings object itself: its defaults, the
// described fields over them, then its own save. comports.map for ports on other devices.

#include <fstream>
#include <memory>

#include "store/settings/AppSettings.h"
#include "store/time/DstTable.h"
#include "store/files/FolderJoin.h"
#include "store/files/FolderUtils.h"
#include "platform/serial/PortMap.h"
#include "store/settings/ComPortNames.h"
#include "store/sites/SiteSettingsFromApp.h"
#include "tools/worldgen/WorldParts.h"
#include "tools/worldgen/WorldWriter.h"

namespace korv::worldgen {

namespace {

// The COM number minus one is the table index. A later port with the same number overwrites the
// earlier one's entry, its pulse flag and, when given, its initialisation text.
void ApplyPorts(SettingsRecord& r, const std::vector<WorldPort>& ports) {
  for (const WorldPort& p : ports) {
    int index = p.number - 1;
    SetPortTableEntry(r, index, {static_cast<std::uint8_t>(p.inUse ? 1 : 0), p.baudCode, p.deviceType});
    SetSettingU8(r, ByteWithin(PortRecordField(index), PortRecordLayout::pulseDial), p.pulseDial ? 1 : 0);
    // Without an init text the record keeps the initialisation the defaults gave it.
    if (p.initText) SetPortInitText(r, index, *p.initText);
  }
}

void ApplySmtp(SettingsRecord& r, const WorldSmtp& smtp) {
  SetSettingText(r, SettingsField::smtpHost, smtp.host);
  SetSettingText(r, SettingsField::fromAddress, smtp.from);
  // The custom-port flag and the port are written only when a port was described; otherwise both
  // keep their defaults.
  if (smtp.port) {
    SetSettingU8(r, SettingsField::customSmtpPort, 1);
    SetSettingI32(r, SettingsField::smtpPort, *smtp.port);
  }
  // Authentication is switched on exactly when a user name is given, while the user and password
  // texts are written either way, empty or not.
  SetSettingU8(r, SettingsField::smtpAuthenticate, smtp.user.empty() ? 0 : 1);
  SetSettingText(r, SettingsField::smtpUser, smtp.user);
  SetSettingText(r, SettingsField::smtpPassword, smtp.password);
}

void ApplyOffices(SettingsRecord& r, const WorldDescription& world) {
  SetSettingU8(r, SettingsField::useOffices, world.useOffices ? 1 : 0);
  for (std::size_t i = 0; i < world.offices.size(); ++i) {
    // Office i of the description sets element i of the enabled list (elements one byte wide), so
    // the list follows the order of the office statements.
    SetSettingU8(r, ElementOf(SettingsField::officeEnabled, 1, static_cast<int>(i)), world.offices[i].enabled ? 1 : 0);
  }
}

void ApplyWorld(SettingsRecord& r, const WorldDescription& world) {
  ApplyPorts(r, world.ports);
  ApplySmtp(r, world.smtp);
  ApplyOffices(r, world);
  // The statement parser keeps the count within 0..30, so it fits the byte.
  SetSettingU8(r, SettingsField::phoneDigits, static_cast<std::uint8_t>(world.phoneDigits));
  for (int k = 0; k < ForwardFileLayout::count; ++k) {
    // An empty folder leaves that format's default folder untouched.
    if (!world.forwardFolders[k].empty()) {
      SetSettingText(r, Within(ForwardFileFormatField(k), ForwardFileLayout::folder), world.forwardFolders[k]);
    }
  }
}

// Writes one line per port that has a device path, such as "COM3=/dev/ttyUSB0", and writes no file
// at all when no port has one.
std::string WritePortMap(const std::string& folder, const std::vector<WorldPort>& ports) {
  std::string text;
  for (const WorldPort& p : ports) {
    if (!p.devicePath.empty()) text += "COM" + std::to_string(p.number) + "=" + p.devicePath + "\n";
  }
  if (text.empty()) return {};
  std::string path = JoinFolder(folder, CPortMap::kFileName);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "# The device behind each COM port of molvey.cfg that is not the default ttyS.\n" << text;
  // A file that failed to open also fails the flush, so both cases report "cannot write".
  return out.flush() ? std::string() : "cannot write " + path;
}

}  // namespace

// Gives the settings object a fixed clock, the world's folder as the current folder, a fixed date
// format, the built-in daylight-saving table, the world's word-file texts and a logger header
// carrying the described id widths.
SettingsEnvironment WorldSettingsEnvironment(const std::string& folder, ProgramSeconds clock, int part1Width,
                                             int part2Width) {
  // The table sits behind a shared pointer so that every copy of the text callback reads the same
  // loaded table.
  auto texts = std::make_shared<CLanguageTable>(LoadWorldTexts(folder));
  SettingsEnvironment env;
  env.systemTime = [clock] { return clock; };
  env.localCalendar = [](std::int64_t t, CalendarTime& out) { return BreakDownSeconds(t, out); };
  env.currentFolder = [folder] { return folder; };
  env.shortDateFormat = [] { return std::string("%d/%m/%Y"); };
  env.dstChanges = [] { return CDstTable::BuiltInTable(); };
  env.text = [texts](int n) { return texts->GetText(n); };
  env.comPortNames = PlainComPortNames;
  env.loggerHeader = [part1Width, part2Width](const std::string&) {
    return LoggerDatabaseHeader{kSupportedDatabaseVersion, kSupportedDatabaseVersion, part1Width, part2Width};
  };
  env.displaySettingsPath = JoinFolder(folder, "Korvane.cfg");
  return env;
}

// The order matters: defaults first, then the data folder, then the described fields over them.
// The call with 1 is followed by a check that the settings file now exists, and the display
// settings go through the same round.
std::string WriteSettingsFiles(const WorldPlace& place, const WorldDescription& world, SiteSettings& siteSettings) {
  CAppSettings app(WorldSettingsEnvironment(place.folder, place.clock, world.part1Width, world.part2Width));
  app.SetDefaultSettings(place.folder);
  if (app.GetDataFolder() != place.dataFolder) app.SetDefaultDataFolder(place.dataFolder);  // its length is checked
  ApplyWorld(app.GetRecord(), world);
  app.LoadSettings(1, place.folder);
  if (!FileExists(app.SettingsFilePath(place.folder))) return "cannot write " + app.SettingsFilePath(place.folder);
  app.GetDisplaySettings() = world.display;
  app.LoadSaveDisplaySettings(1);
  if (!FileExists(JoinFolder(place.folder, "Korvane.cfg"))) return "cannot write Korvane.cfg";

  // Site records take the settings as the settings object holds them after the save, with the
  // world's fixed clock in place of the current time.
  CLanguageTable texts = LoadWorldTexts(place.folder);
  siteSettings = SiteSettingsFromApp(app, texts);
  ProgramSeconds clock = place.clock;
  siteSettings.localSeconds = [clock] { return clock; };
  // The texts are moved into a shared table so that the stored callback owns them beyond this
  // call.
  siteSettings.text = [table = std::make_shared<CLanguageTable>(std::move(texts))](int n) { return table->GetText(n); };
  // The port map is written last, and its result is the result of the whole call.
  return WritePortMap(place.folder, world.ports);
}

}  // namespace korv::worldgen
