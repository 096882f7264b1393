#pragma once
// A settings environment pinned for tests: a fixed clock and UTC wall clock, a given current
// folder, a day/month/four-digit-year locale, the built-in daylight-saving table, numbered
// placeholder texts, plain COM names and a current logger database. Korvane.cfg lies in the folder.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/time/DstTable.h"
#include "store/time/ProgramSeconds.h"
#include "store/settings/SettingsEnvironment.h"
#include "store/files/TaggedFile.h"

namespace korv::test {

inline constexpr std::int64_t kPinnedNow = 1700000000;  // 14 November 2023 22:13:20 UTC

inline SettingsEnvironment PinnedSettingsEnvironment(const std::string& folder) {
  SettingsEnvironment env;
  env.systemTime = [] { return kPinnedNow; };
  env.localCalendar = [](std::int64_t t, CalendarTime& out) { return BreakDownSeconds(t, out); };
  env.currentFolder = [folder] { return folder; };
  env.shortDateFormat = [] { return std::string("%d/%m/%Y"); };
  env.dstChanges = [] { return CDstTable::BuiltInTable(); };
  env.text = [](int n) { return "Text " + std::to_string(n); };
  env.comPortNames = [](int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back("COM" + std::to_string(i));
    return names;
  };
  env.loggerHeader = [](const std::string&) { return LoggerDatabaseHeader{310, 310, 4, 3}; };
  env.displaySettingsPath = folder + "/Korvane.cfg";
  return env;
}

// Bytes from..to-1 overwritten as damage on a disk leaves them, the same on every run.
inline void DamageBytes(std::string& bytes, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x90 + (i * 37) % 97);
}

// The damage of a settings file tried as an operator would: bytes 200-259 of a molvey.cfg written
// whole hit the last byte of slice 2, all of slice 18 (header and payload) and the first byte of
// slice 19's header (its tag1), so that slices 18 and 19 can no longer be read.
inline constexpr std::size_t kDamageFrom = 200;
inline constexpr std::size_t kDamageTo = 260;
inline constexpr std::size_t kWholeSettingsFileSize = 85063;  // 35 + 84,596 + 108 record headers

// Damages bytes 200-259 of folder/molvey.cfg in place; answers the damaged file's bytes.
inline std::string DamageSettingsFile(const std::string& folder) {
  const std::string path = folder + "/molvey.cfg";
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  in.close();
  DamageBytes(bytes, kDamageFrom, kDamageTo);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return bytes;
}

// One record of a tagged file as it lies in the file.
struct StoredRecord {
  std::uint8_t tag1;
  std::uint8_t tag2;
  std::size_t offset;   // of the payload in the file
  std::string payload;
};

// The records of a tagged file's bytes after its 35-byte header, until a record of length <= 4.
inline std::vector<StoredRecord> StoredRecords(const std::string& bytes) {
  std::vector<StoredRecord> out;
  std::size_t at = kTaggedHeaderSize;
  while (at + 4 <= bytes.size()) {
    std::size_t length = static_cast<std::uint8_t>(bytes[at + 2]) | (static_cast<std::uint8_t>(bytes[at + 3]) << 8);
    if (length <= 4 || at + length > bytes.size()) break;
    out.push_back({static_cast<std::uint8_t>(bytes[at]), static_cast<std::uint8_t>(bytes[at + 1]), at + 4,
                   bytes.substr(at + 4, length - 4)});
    at += length;
  }
  return out;
}

}  // namespace korv::test
