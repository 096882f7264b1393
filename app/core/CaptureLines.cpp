/*
 * Reads a capture file into one string, and splits any byte string into cleaned lines that keep
 * their order. The two functions share no state.
 */
#include "app/core/CaptureLines.h"

#include "store/files/WholeFile.h"

namespace korv {
namespace {

constexpr char kLineEnd = '\r';

bool IsPrintable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

std::vector<std::string> SplitCaptureLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char ch : bytes) {
    if (ch == kLineEnd) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (!line.empty()) lines.push_back(line);
      line.clear();
      continue;
    }
    auto c = static_cast<unsigned char>(ch);
    if (!IsPrintable(c) || (c == ' ' && line.empty())) continue;
    // Characters past the limit are dropped without ending the line. For example, 300 printable
    // characters and a carriage return give one line of 254.
    if (line.size() < kCaptureLineMax) line.push_back(ch);
  }
  // Anything still in line here had no carriage return and is dropped.
  return lines;
}

std::optional<std::string> ReadCaptureFile(const std::string& path) {
  const WholeFile file = ReadWholeFilePlain(path);
  // Any other failure value still returns whatever bytes were read.
  if (file.failure == ReadFailure::kMissing || file.failure == ReadFailure::kError) return std::nullopt;
  return std::string(file.bytes.begin(), file.bytes.end());
}

}  // namespace korv
