#pragma once
// The period the graph viewer is asked to show: what the data time period dialog edits, the
// controls each period type shows, and the viewer's argument words built from it.

#include <cstdint>
#include <string>
#include <vector>

#include "store/time/ProgramSeconds.h"

namespace korv {

class CLanguageTable;

constexpr int kAllChannels = -1;
// A choice between two dates exists only inside the dialog; OK turns it into a count of days.
constexpr int kPeriodBetweenDates = 9;
constexpr int kPeriodDaysUpToDate = 6;
constexpr int kPeriodDaysUpToNow = 7;
constexpr int kMaxDays = 99'999;

struct DataPeriodRecord {
  int periodType = kPeriodDaysUpToNow;
  int days = 7;
  ProgramSeconds date = 0;
  int channel = kAllChannels;  // 0-based channel index
  bool operator==(const DataPeriodRecord&) const = default;
};

// What one period type shows of the dialog's controls.
struct PeriodControls {
  bool days = false;        // the days label and edit
  bool dateLabel = false;   // the label before the first date picker
  bool datePicker = false;  // the period's date
  bool otherPicker = false; // the period's other end (between two dates)
  int dateLabelText = 994;  // language text of the date label
  bool operator==(const PeriodControls&) const = default;
};

PeriodControls ControlsForPeriod(int periodType);

// The nine rows of the period list, in order: text and period type.
struct PeriodChoice {
  std::string text;
  int periodType;
};
std::vector<PeriodChoice> PeriodChoices(const CLanguageTable& texts);

// The caller's record as the dialog starts from it: no record, or an all-zero one, is seven days
// up to now over all channels; a between-dates record gets back the day that OK added.
DataPeriodRecord StartingPeriod(const DataPeriodRecord* given, ProgramSeconds now);

// OK's reading of the pickers (midnights of the picked days). Between two dates: the days from
// the earlier to the later date, both counted, ending at the later date's end; whichever picker
// holds the later date.
DataPeriodRecord ReadPickedPeriod(DataPeriodRecord period, ProgramSeconds dateMidnight, ProgramSeconds otherMidnight);

// The graph viewer's argument words after its program: "7", the two id parts, channel, period
// type, days and the date in the configured date order.
std::vector<std::string> GraphViewerArguments(const std::string& idPart1, const std::string& idPart2,
                                              const DataPeriodRecord& period, unsigned dateOrder);

}  // namespace korv
