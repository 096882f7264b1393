/*
 * Keeps one process-wide table of Gregorian-to-Persian date texts, loaded on demand from a
 * comma-separated file and searched row by row. FormatPersianDate loads the table if needed, turns
 * the seconds into a "dd/mm/yyyy" key and answers the matching text together with the weekday.
 */
#include "store/time/PersianCalendar.h"

#include <cstdio>

#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

// Lines are read into a buffer of 255 characters: longer lines keep their first 254.
constexpr std::size_t kMaxLineLength = 254;

bool persianMode = false;

}  // namespace

bool CPersianCalendar::ParseLine(std::string_view line, PersianDateRow& row) {
  std::string packed;
  packed.reserve(line.size());
  // The cut at 254 characters comes before blanks are dropped, so a long line loses its tail even
  // when that tail is mostly blanks.
  for (char c : line.substr(0, kMaxLineLength)) {
    if (c != ' ' && c != '\r' && c != '\n') packed += c;
  }
  // Only the first comma splits: " 01/02/2024 , x,y" gives "01/02/2024" and "x,y".
  const std::size_t comma = packed.find(',');
  if (comma == std::string::npos) return false;
  row.gregorianText = packed.substr(0, comma);
  row.persianText = packed.substr(comma + 1);
  return true;
}

void CPersianCalendar::Load(const std::string& path) {
  // The flag is set before the open, so a missing file is not tried again until Release.
  if (loaded_) return;
  loaded_ = true;
  CSafeStdioFile file;
  if (!file.Open(path, FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeText)) return;
  std::string line;
  PersianDateRow row;
  while (file.ReadString(line)) {
    if (ParseLine(line, row)) rows_.push_back(row);
  }
  file.Close();
}

void CPersianCalendar::Release() {
  rows_.clear();
  rows_.shrink_to_fit();
  loaded_ = false;
}

std::string CPersianCalendar::Lookup(std::string_view gregorianText) const {
  for (const PersianDateRow& row : rows_) {
    if (row.gregorianText == gregorianText) return row.persianText;
  }
  return kNoPersianDate;
}

CPersianCalendar& PersianCalendar() {
  static CPersianCalendar table;
  return table;
}

void LoadPersianCalendar() { PersianCalendar().Load(kPersianCalendarFile); }
void ReleasePersianCalendar() { PersianCalendar().Release(); }
void SetPersianCalendarMode(bool on) { persianMode = on; }
bool IsPersianCalendarMode() { return persianMode; }

int FormatPersianDate(ProgramSeconds seconds, std::string& out) {
  LoadPersianCalendar();
  out = kNoPersianDate;
  CalendarTime t;
  // Beyond year 9999, out stays "../../...." and the answer is -1.
  if (!BreakDownSeconds(seconds < 0 ? 0 : seconds, t)) return -1;
  char key[32];
  // Day and month are zero-padded to match the file's keys: 5 March 2024 gives "05/03/2024".
  std::snprintf(key, sizeof key, "%02d/%02d/%04d", t.day, t.month, t.year);
  out = PersianCalendar().Lookup(key);
  return t.weekday;
}

}  // namespace korv
