#pragma once
// File names of the suite's export kinds, formed from a site id, texts and times. Site ids and
// texts may come from a logger or an SMS, so every outside text is made safe for a file name
// first: '/', '\', control characters and each point of ".." become '_' (widths stay as they
// are). A name can never choose a folder.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/time/ProgramSeconds.h"
#include "store/settings/SettingsRecord.h"

namespace korv {

// The two settings that shape export names.
struct ExportNameSettings {
  std::uint8_t idPadding = 0;          // exportIdPadding: 0 pads short ids with '_', else '0'
  std::array<char, 2> prefixChars{};   // exportPrefixChars: kind 10's default prefix
};
ExportNameSettings ExportNameSettingsFrom(const SettingsRecord& record);

// The arguments of one name. label, prefixChars and sumChars are changed in place by the kinds
// that clean or complete them (32, 10, 20 and 26).
struct ExportNameArgs {
  int exportKind = 0;
  int variant = 0;
  std::string siteId;
  std::string label;
  std::array<char, 2> prefixChars{};
  ProgramSeconds time1 = 0;
  int number = 0;
  int spare = 0;  // not read
  ProgramSeconds time2 = 0;
  std::array<char, 3> sumChars{};
  std::array<char, 2> codeChars{};
  std::string text2;
  std::string text1;
  std::optional<std::string> text3;
  int dayNumber = 0;
  ProgramSeconds time3 = 0;
};

// The name of the kind (this program asks for kind 19 only); "Unknown" for kinds without one.
std::string BuildExportFileName(ExportNameArgs& args, const ExportNameSettings& settings);

// A text made safe to stand in a file name (see above).
std::string SafeFileNameText(std::string_view text);

}  // namespace korv
