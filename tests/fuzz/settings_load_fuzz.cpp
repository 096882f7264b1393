// molvey.cfg of random bytes: the settings load, its fall-backs and repairs must stay inside the
// record whatever the file holds. Every other input gets a correct checksum and length field,
// so the fuzzer reaches the record scan and not only the validation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/settings/AppSettings.h"
#include "store/time/DstTable.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

korv::SettingsEnvironment FuzzEnvironment(const std::string& folder) {
  static const korv::DstChangeTable dst = korv::CDstTable::BuiltInTable();
  korv::SettingsEnvironment env;
  env.systemTime = [] { return std::int64_t{1700000000}; };
  env.localCalendar = [](std::int64_t t, korv::CalendarTime& out) { return korv::BreakDownSeconds(t, out); };
  env.currentFolder = [folder] { return folder; };
  env.shortDateFormat = [] { return std::string("%d/%m/%Y"); };
  env.dstChanges = [] { return dst; };
  env.text = [](int n) { return "Text " + std::to_string(n); };
  env.comPortNames = [](int count) { return std::vector<std::string>(count, "COM"); };
  env.loggerHeader = [](const std::string&) { return korv::LoggerDatabaseHeader{310, 310, 4, 3}; };
  env.displaySettingsPath = folder + "/Korvane.cfg";
  return env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = korv::fuzz::ScratchFolder();
  std::vector<std::uint8_t> bytes(data, data + size);
  if (size > 0 && (data[0] & 1)) korv::fuzz::FixTaggedHeader(bytes);
  korv::fuzz::WriteWholeFile(folder + "/molvey.cfg", bytes);
  korv::CAppSettings settings(FuzzEnvironment(folder));
  settings.SetDefaultSettings();
  settings.ResetDisplaySettings();
  // Whatever was loaded, the derived services must hold.
  (void)settings.GetNow();
  (void)settings.BuildPerNameDataFolder();
  (void)settings.MakeSiteId(settings.GetDataFolder(), settings.GetSecondDataFolder());
  return 0;
}
