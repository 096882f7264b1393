// The world generator's description text: any text parses or is refused with a message, and a
// parsed world passes or fails the check, without reading outside a line or a list.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/worldgen/WorldParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korv::worldgen;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  WorldDescription world;
  CWorldParser parser(world);
  if (!parser.ParseText(text, "fuzz") && parser.Error().empty()) __builtin_trap();
  CheckWorld(world);
  // The same lines as command-line statements, where passwords are refused.
  WorldDescription lines;
  CWorldParser lineParser(lines);
  lineParser.ParseLine(text.substr(0, text.find('\n')), "-e 1", false);
  if (!lines.users.empty() || !lines.smtp.password.empty()) __builtin_trap();
  return 0;
}
