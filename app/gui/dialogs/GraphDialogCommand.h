#pragma once
// The View Graph command: from a listed alarm to the Data Time Period dialog of its site.

#include <string>
#include <string_view>

#include "app/core/AlarmRecord.h"
#include "app/gui/dialogs/DataTimePeriodDialog.h"

class QWidget;

namespace korv {

struct AlarmListNode;

struct SiteIdParts {
  std::string part1;
  std::string part2;
};

// The first part1Width characters of the id, and up to part2Width after them.
SiteIdParts SplitSiteId(std::string_view id, int part1Width, int part2Width);

// The period the dialog opens with for an alarm: seven days up to now on the alarm's channel
// (its channel byte read as signed, so "no channel" means all channels).
DataPeriodRecord AlarmPeriod(const AlarmRecord& alarm, ProgramSeconds now);

// No alarm: the error box of text 952. Otherwise the dialog, modal over owner; Cancel launches
// nothing.
void ShowGraphDialog(const AlarmListNode* node, const PeriodDialogContext& context, ProgramSeconds now, QWidget* owner);

}  // namespace korv
