// A capture file of random bytes read as a printed report: the line split and the parser must
// never read outside a line, whatever the lines' lengths and keywords. Byte 0 picks the id part
// widths; the rest is the capture file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/CaptureLines.h"
#include "app/core/ReportParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int part1 = 1 + data[0] % 7;
  const int part2 = 7 - part1 + (data[0] >> 7);  // now and then adding up to 8
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto lines = korv::SplitCaptureLines(text);
  for (const auto& line : lines) {
    if (line.empty() || line.size() > korv::kCaptureLineMax) __builtin_trap();
  }
  auto alarm = korv::ParseReportLines(lines, korv::StandardReportIdRules(part1, part2));
  if (alarm && korv::AlarmType(*alarm) == 0) __builtin_trap();  // only a level line enters
  return 0;
}
