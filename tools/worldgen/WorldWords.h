#pragma once
// The words of one description line and the checked conversions of single words. Each
// conversion answers an empty text on success, else the fault in words a user understands.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv::worldgen {

using Words = std::vector<std::string>;

// Splits a line into words: blanks separate, double quotes enclose a word that may hold blanks
// (no escapes), '#' at the start of a word ends the line. False with error set for an
// unclosed quote.
bool SplitWords(std::string_view line, Words& words, std::string& error);

// "usage: <usage>" unless the statement has min..max words after its keyword.
std::string NeedWords(const Words& args, std::size_t min, std::size_t max, const char* usage);

std::string ParseInteger(const std::string& what, const std::string& word, std::int64_t low, std::int64_t high,
                         std::int64_t& out);

template <typename T>
std::string ParseNumber(const std::string& what, const std::string& word, std::int64_t low, std::int64_t high,
                        T& out) {
  std::int64_t value = 0;
  std::string fault = ParseInteger(what, word, low, high, value);
  if (fault.empty()) out = static_cast<T>(value);
  return fault;
}

std::string ParseOnOff(const std::string& what, const std::string& word, bool& out);

// A text the suite stores: UTF-8 in the description, Windows-1252 in the files. A character
// that code page cannot hold is refused, the text named in the fault.
std::string ParseStoredText(const std::string& what, const std::string& word, std::string& out);

// The same for a password: the fault names the field but never shows the text.
std::string ParseSecretText(const std::string& what, const std::string& word, std::string& out);

// The index of word in names, or a fault listing them.
std::string ParseChoice(const std::string& what, const std::string& word, const std::vector<std::string_view>& names,
                        int& out);

}  // namespace korv::worldgen
