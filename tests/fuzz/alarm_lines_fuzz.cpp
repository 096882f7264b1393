// Coded alarm lines of random bytes: the quote search, the "&QUOT;" replacement and the hex
// decoding must stay inside the line, and a line without a payload must leave the alarm as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/AlarmPayload.h"
#include "app/core/CaptureLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Once as captured lines, once as one raw line with every byte in it.
  auto lines = korv::SplitCaptureLines(text);
  lines.emplace_back(text);
  for (std::string& line : lines) {
    korv::AlarmRecord alarm{};
    alarm.fill(0xA5);
    const std::size_t before = line.size();
    const bool decoded = korv::DecodeAlarmPayload(line, alarm);
    if (line.size() > before) __builtin_trap();
    if (!decoded && alarm[0] != 0xA5) __builtin_trap();
    if (decoded && alarm[8] != 0) __builtin_trap();  // the id ends after seven characters
    korv::RemapDecodedType(alarm[korv::AlarmField::type]);
  }
  return 0;
}
