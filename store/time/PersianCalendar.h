#pragma once
// Persian calendar texts for dates, read from farsi.csv in the current folder: lines of the
// Gregorian date "dd/mm/yyyy", a comma and the Persian date text. The table is loaded on the
// first Persian date formatted and kept until released; blanks, CR and LF are removed from
// every line. The table and the Persian mode flag are process-wide (GUI thread only).

#include <string>
#include <string_view>
#include <vector>

#include "store/time/ProgramSeconds.h"

namespace korv {

inline constexpr const char* kPersianCalendarFile = "farsi.csv";
inline constexpr const char* kNoPersianDate = "../../....";

struct PersianDateRow {
  std::string gregorianText;
  std::string persianText;
};

class CPersianCalendar {
 public:
  // Loads the file once; a file that cannot be opened leaves the table empty (and loaded).
  void Load(const std::string& path);
  void Release();
  bool IsLoaded() const { return loaded_; }
  const std::vector<PersianDateRow>& Rows() const { return rows_; }
  // The Persian text of the first row whose Gregorian text equals the key, or "../../....".
  std::string Lookup(std::string_view gregorianText) const;

  // One line of the file as a row; false for a line without a comma.
  static bool ParseLine(std::string_view line, PersianDateRow& row);

 private:
  std::vector<PersianDateRow> rows_;
  bool loaded_ = false;
};

// The process-wide table and mode.
CPersianCalendar& PersianCalendar();
void LoadPersianCalendar();
void ReleasePersianCalendar();
void SetPersianCalendarMode(bool on);
bool IsPersianCalendarMode();

// Looks the seconds' date up in the table (loading it first). Negative seconds count as 0.
// Answers the weekday (0 = Sunday), or -1 past year 9999.
int FormatPersianDate(ProgramSeconds seconds, std::string& out);

}  // namespace korv
