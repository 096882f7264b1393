#pragma once
// The lines of a capture file as the report and line parsers see them. A logger's report comes
// in over a noisy line: a carriage return ends a line, printable characters are kept (blanks at a
// line's start are dropped, line feeds and other control bytes never count), trailing blanks are
// cut and empty lines skipped. Text after the last carriage return was cut off by the hang-up
// and is never used.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/files/CaptureFileNames.h"

namespace korv {

// The parsers have always collected a line in 255 bytes: a longer line keeps its first 254
// characters and the rest of it up to the carriage return is dropped.
constexpr std::size_t kCaptureLineMax = 254;

std::vector<std::string> SplitCaptureLines(std::string_view bytes);

// The capture file's bytes; none when it cannot be read.
std::optional<std::string> ReadCaptureFile(const std::string& path);

}  // namespace korv
