#include "app/gui/dialogs/ParseIntStrict.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace korv {

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Index of the first white space after the digits, or npos when a character that is neither a
// digit nor trailing white space makes the text invalid.
std::size_t EndOfNumber(const std::string& text) {
  std::size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  while (at < text.size() && !IsBlank(text[at])) {
    if (!IsDigit(text[at])) return std::string::npos;
    ++at;
  }
  for (std::size_t rest = at; rest < text.size(); ++rest) {
    if (!IsBlank(text[rest])) return std::string::npos;
  }
  return at;
}

}  // namespace

int ParseIntStrict(std::string& text, int fallback) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  text.erase(0, first);
  const std::size_t end = EndOfNumber(text);
  if (end == std::string::npos) return fallback + 1;
  text.resize(end);
  if (text.empty() || !IsDigit(text.back())) return fallback + 1;  // empty or a lone sign
  errno = 0;
  char* stop = nullptr;
  const long value = std::strtol(text.c_str(), &stop, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX || *stop != '\0') return fallback + 1;
  return static_cast<int>(value);
}

}  // namespace korv
