/*
 * Pure functions behind the period dialog: which controls each period type shows, the list rows,
 * how a caller's record becomes the starting state, how picked dates become the record, and the
 * argument words handed to the graph viewer.
 */
#include "app/gui/dialogs/DataPeriod.h"

#include <algorithm>

#include "store/text/LanguageTable.h"
#include "store/time/DateFormat.h"

namespace korv {

PeriodControls ControlsForPeriod(int periodType) {
  // Of the listed types only between-dates, 9, is above 7: both pickers and no days.
  if (periodType > kPeriodDaysUpToNow) return {false, true, true, true, 993};
  if (periodType == kPeriodDaysUpToNow) return {true, true, false, false, 992};
  if (periodType == kPeriodDaysUpToDate) return {true, true, true, false, 994};
  return {false, false, false, false, 994};
}

std::vector<PeriodChoice> PeriodChoices(const CLanguageTable& texts) {
  auto text = [&](int n) { return texts.GetText(n); };
  return {{text(520), 0}, {text(523), 1}, {text(521), 2}, {text(524), 3}, {text(522), 4}, {text(525), 5},
          {text(526) + " " + text(950), kPeriodDaysUpToDate},
          {text(526) + " " + text(990), kPeriodDaysUpToNow},
          {text(991), kPeriodBetweenDates}};
}

DataPeriodRecord StartingPeriod(const DataPeriodRecord* given, ProgramSeconds now) {
  if (given == nullptr || *given == DataPeriodRecord{0, 0, 0, 0}) return {kPeriodDaysUpToNow, 7, now, kAllChannels};
  DataPeriodRecord period = *given;
  if (period.periodType == kPeriodBetweenDates) {
    period.days -= 1;
    period.date -= kSecondsPerDay;
  }
  return period;
}

DataPeriodRecord ReadPickedPeriod(DataPeriodRecord period, ProgramSeconds dateMidnight, ProgramSeconds otherMidnight) {
  period.date = dateMidnight;
  if (period.periodType != kPeriodBetweenDates) return period;
  // Example: picks of day 10 and day 7 give a span of 3, so 4 days ending at the start of day 11,
  // stored as days up to that date.
  const ProgramSeconds span = (dateMidnight - otherMidnight) / kSecondsPerDay;
  period.days = static_cast<int>(span < 0 ? -span : span) + 1;
  period.date = std::max(dateMidnight, otherMidnight) + kSecondsPerDay;
  period.periodType = kPeriodDaysUpToDate;
  return period;
}

std::vector<std::string> GraphViewerArguments(const std::string& idPart1, const std::string& idPart2,
                                              const DataPeriodRecord& period, unsigned dateOrder) {
  std::string dateText;
  // The date word follows the configured order; the channel word is the 0-based index, or -1 for
  // all channels.
  FormatDate(period.date, dateText, dateOrder);
  return {"7", idPart1, idPart2, std::to_string(period.channel), std::to_string(period.periodType),
          std::to_string(period.days), dateText};
}

}  // namespace korv
