/*
 * Turns a sensor type number into its shown name. Types up to 100 take a language text from the
 * settings, and higher types read a stored name from their own file. A failed read falls back to
 * the unknown-type text.
 */
#include "store/sites/SensorTypeName.h"

#include <array>
#include <cstdio>

#include "store/files/FixedText.h"
#include "store/files/FolderJoin.h"
#include "store/files/TaggedFile.h"

namespace korv {

namespace {

constexpr int kUnknownTypeText = 86;
constexpr std::size_t kStoredNameSize = 32;
constexpr std::size_t kShownNameLength = 29;

int BuiltInTypeText(int type) {
  if (type >= 1 && type <= 25) return 59 + type;  // 1..19: 60..78, 20..25: 79..84
  if (type >= 26 && type <= 28) return 738 + type;  // 764..766
  return kUnknownTypeText;
}

}  // namespace

std::string GetSensorTypeName(int type, const SiteSettings& settings) {
  // Types 1 to 28 map to fixed texts, so type 3 gives text 62. Zero, negative types and 29 to 100
  // get the unknown-type text.
  if (type <= 100) return settings.Text(BuiltInTypeText(type));
  char file[32];
  std::snprintf(file, sizeof file, "S%04d001.SOR", type);
  std::array<std::uint8_t, kStoredNameSize> name{};
  CTaggedFile tagged;
  int read = tagged.ReadRecord(JoinFolder(settings.SensorTypeFolder(), file), 6, 128, name.data(), 1,
                               static_cast<std::int32_t>(name.size()), true);
  if (read <= 0) return settings.Text(kUnknownTypeText);
  // Only the first 29 of the 32 stored bytes are shown.
  return ReadFixedText(name, 0, kShownNameLength);
}

}  // namespace korv
