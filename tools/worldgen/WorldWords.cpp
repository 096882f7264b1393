/*
 * Splits one description line into words and converts single words, each conversion answering an
 * empty string on success or a message naming the field. Text conversions send UTF-8 through
 * Windows-1252 and back and refuse any text that does not return unchanged; the secret variant
 * keeps the word out of its message. Callers chain these by running the next conversion only while
 * the returned fault is empty.
 */
#include "tools/worldgen/WorldWords.h"

#include <optional>

#include "store/text/Cp1252.h"

namespace korv::worldgen {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool SplitWords(std::string_view line, Words& words, std::string& error) {
  // Words is cleared first, so after an unclosed quote it holds only the words before it.
  words.clear();
  std::size_t at = 0;
  while (at < line.size()) {
    if (IsBlank(line[at])) {
      ++at;
    } else if (line[at] == '#') {
      break;
    } else if (line[at] == '"') {
      std::size_t end = line.find('"', at + 1);
      if (end == std::string_view::npos) {
        error = "a quoted text is not closed";
        return false;
      }
      // The quotes themselves are dropped, and "" gives an empty word.
      words.emplace_back(line.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      std::size_t end = at;
      while (end < line.size() && !IsBlank(line[end])) ++end;
      // A bare word runs to the next blank, so a quote inside it, as in ab"c, is kept as an
      // ordinary character.
      words.emplace_back(line.substr(at, end - at));
      at = end;
    }
  }
  return true;
}

std::string NeedWords(const Words& args, std::size_t min, std::size_t max, const char* usage) {
  // Both bounds are inclusive.
  if (args.size() >= min && args.size() <= max) return {};
  return std::string("usage: ") + usage;
}

std::string ParseInteger(const std::string& what, const std::string& word, std::int64_t low, std::int64_t high,
                         std::int64_t& out) {
  std::int64_t value = 0;
  // from_chars takes a leading '-' but no '+' or blanks.
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be consumed, so "12x" is refused. A value past the int64 range fails
  // through ec, and "300" against 0..255 gives "… in 0..255, not \"300\"".
  if (ec != std::errc() || end != word.data() + word.size() || value < low || value > high) {
    return what + " must be a whole number in " + std::to_string(low) + ".." + std::to_string(high) + ", not \"" +
           word + "\"";
  }
  out = value;
  return {};
}

std::string ParseOnOff(const std::string& what, const std::string& word, bool& out) {
  // The match is exact and case-sensitive, so "On" is refused.
  if (word == "on" || word == "off") {
    out = word == "on";
    return {};
  }
  return what + " is on or off, not \"" + word + "\"";
}

namespace {

constexpr const char* kNotInCodePage =
    " holds a character that Windows-1252, the code page of the suite's files, cannot hold";

// The Windows-1252 form of a UTF-8 text, or nothing when a character would be lost on the way.
std::optional<std::string> StoredForm(const std::string& utf8) {
  std::string stored = Utf8ToCp1252(utf8);
  // A character Windows-1252 cannot hold does not come back from the round trip, so any change
  // means something would be lost.
  if (Cp1252ToUtf8(stored) != utf8) return std::nullopt;
  return stored;
}

}  // namespace

std::string ParseStoredText(const std::string& what, const std::string& word, std::string& out) {
  std::optional<std::string> stored = StoredForm(word);
  if (!stored) return what + " \"" + word + "\"" + kNotInCodePage;
  out = std::move(*stored);
  return {};
}

std::string ParseSecretText(const std::string& what, const std::string& word, std::string& out) {
  std::optional<std::string> stored = StoredForm(word);
  if (!stored) return what + kNotInCodePage;
  out = std::move(*stored);
  return {};
}

std::string ParseChoice(const std::string& what, const std::string& word, const std::vector<std::string_view>& names,
                        int& out) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == word) {
      out = static_cast<int>(i);
      return {};
    }
    // The list is built only when no name matches, and then holds every name, e.g. "long, code,
    // keyvalue".
    list += (i == 0 ? "" : ", ") + std::string(names[i]);
  }
  return what + " is one of " + list + ", not \"" + word + "\"";
}

}  // namespace korv::worldgen
