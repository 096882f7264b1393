#pragma once
// A fixed-width text table written line by line: each column is its given width plus four
// characters; a cell text goes in without its leading blanks, from the first character of its
// column, cut at the column's length, and the rest of the column is blanks. Lines end in CR LF.
// The alarm list export is its one user.

#include <string>
#include <vector>

#include "store/files/SafeStdioFile.h"

namespace korv {

class CTextTableWriter {
 public:
  CTextTableWriter() = default;
  virtual ~CTextTableWriter() = default;

  // Creates (or empties) the file, not shared, in text mode; false when it cannot be opened. The
  // path is the one the user chose, opened as given: a file whose name differs only in case is
  // another file and is never touched.
  bool Open(const std::string& path);
  // The columns' given widths up to the first width <= 0; answers the last column's length
  // (width + 4), 0 when there is none.
  int SetColumns(const std::vector<int>& widths);
  int LineWidth() const { return lineWidth_; }
  // One line from the texts, in column order (texts beyond the columns are dropped). False when
  // the line could not be written.
  bool WriteRow(const std::vector<std::string>& texts);

  // The line as WriteRow writes it, without its line end.
  std::string FormatRow(const std::vector<std::string>& texts) const;

 private:
  struct Column {
    int length;
    int start;
  };
  CSafeStdioFile file_;
  std::vector<Column> columns_;
  int lineWidth_ = 0;
};

}  // namespace korv
