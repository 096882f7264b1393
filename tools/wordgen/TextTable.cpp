/*
 * Reads the number<TAB>text table line by line into a map, stopping at the first bad line with its
 * error recorded, and cuts out the run of records one word file needs, filling gaps with a
 * placeholder.
 */
#include "tools/wordgen/TextTable.h"

#include <charconv>
#include <iterator>

namespace korv::wordgen {
namespace {

bool ParseNumber(std::string_view text, int& number) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Rejects empty text, trailing characters and values that overflow int; from_chars also refuses
  // a leading '+'.
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// One non-comment line into the table; false with the table's error set.
bool AddLine(TextTable& table, std::string line, int lineNumber, int maxNumber) {
  // Drops the carriage return of a CRLF file so it does not end up in the text.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  auto fail = [&](const std::string& why) {
    table.error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  std::size_t tab = line.find('\t');
  if (tab == std::string::npos) return fail("no tab between number and text");
  int number = 0;
  if (!ParseNumber(std::string_view(line).substr(0, tab), number) || number < 0 || number > maxNumber)
    return fail("number outside 0.." + std::to_string(maxNumber));
  std::string text = line.substr(tab + 1);
  if (text.size() > kWordTextMaxLength) return fail("text too long");
  if (!table.texts.emplace(number, std::move(text)).second)
    return fail("number " + std::to_string(number) + " given twice");
  return true;
}

}  // namespace

TextTable ParseTextTable(std::istream& in, int maxNumber) {
  TextTable table;
  std::string line;
  // lineNumber counts every line, comments included, so errors point at the real line of the file.
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    if (line.empty() || line == "\r" || line[0] == '#') continue;
    if (!AddLine(table, line, lineNumber, maxNumber)) break;
  }
  return table;
}

std::vector<WordEntry> WordFileEntries(const TextTable& table, int first, int count) {
  auto end = table.texts.lower_bound(first + count);
  // Equal bounds mean no number in first..first+count-1 is present, so the file gets no records.
  // With first 100, count 50 and numbers 100, 102 and 120, records run 100..120, with 101 and
  // 103..119 as "*****".
  if (end == table.texts.lower_bound(first)) return {};
  int last = std::prev(end)->first;
  std::vector<WordEntry> entries;
  for (int number = first; number <= last; ++number) {
    auto found = table.texts.find(number);
    entries.push_back({std::to_string(number), found != table.texts.end() ? found->second : "*****"});
  }
  return entries;
}

}  // namespace korv::wordgen
