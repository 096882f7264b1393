/*
 * Writes the alarm export as a fixed-width text table. SetColumns fixes each column's start and
 * length, FormatRow lays the cell texts into a line of blanks, and WriteRow writes that line to
 * the file Open created. Rows need SetColumns first: before it the line width is 0 and every line
 * is empty.
 */
#include "app/gui/grid/TextTableWriter.h"

#include <algorithm>

namespace korv {

constexpr int kColumnPadding = 4;

bool CTextTableWriter::Open(const std::string& path) {
  using namespace FileMode;
  return file_.Open(path, modeReadWrite | modeCreate | shareExclusive | typeText | pathAsGiven);
}

int CTextTableWriter::SetColumns(const std::vector<int>& widths) {
  columns_.clear();
  lineWidth_ = 0;
  for (int w : widths) {
    // Widths after the first non-positive one are ignored: {10, 0, 8} gives one column of length
    // 14.
    if (w <= 0) break;
    columns_.push_back({w + kColumnPadding, lineWidth_});
    lineWidth_ += w + kColumnPadding;
  }
  return columns_.empty() ? 0 : columns_.back().length;
}

std::string CTextTableWriter::FormatRow(const std::vector<std::string>& texts) const {
  std::string line(static_cast<std::size_t>(lineWidth_), ' ');
  const std::size_t n = std::min(texts.size(), columns_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& t = texts[i];
    // An all-blank text yields npos, which becomes t.size(), so count is 0 and the column stays
    // blank.
    const std::size_t from = std::min(t.find_first_not_of(' '), t.size());
    // A 20-character text in a column of width 10 (length 14) keeps its first 14 characters and
    // touches the next column, with no blank between them.
    const std::size_t count = std::min(t.size() - from, static_cast<std::size_t>(columns_[i].length));
    line.replace(static_cast<std::size_t>(columns_[i].start), count, t, from, count);
  }
  return line;
}

bool CTextTableWriter::WriteRow(const std::vector<std::string>& texts) {
  if (!file_.IsOpen()) return false;
  return file_.WriteLine(FormatRow(texts) + "\n");
}

}  // namespace korv
