/*
 * Copies text byte by byte and writes each control byte as a four-character \xNN escape from
 * AppendEscaped. LogEntryText does the same but lets a CR directly followed by LF through as a
 * line end.
 */
#include "store/text/LogText.h"

#include <cstdio>

namespace korv {
namespace {

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

void AppendEscaped(std::string& out, char c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  out += hex;
}

}  // namespace

std::string LogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (IsControl(c)) {
      AppendEscaped(out, c);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string LogEntryText(std::string_view entry) {
  std::string out;
  out.reserve(entry.size());
  for (std::size_t i = 0; i < entry.size(); ++i) {
    const char c = entry[i];
    // Only the pair passes: "a\r\nb\nc" gives "a\r\nb\x0Ac", and a lone CR or LF is escaped.
    if (c == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n') {
      out += "\r\n";
      ++i;
    } else if (IsControl(c)) {
      AppendEscaped(out, c);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace korv
