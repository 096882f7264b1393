/*
 * Turns a listed alarm into the Data Time Period dialog. The alarm's site id is cut into the
 * dialog's two id parts by the site widths in the context, and the opening period is built from
 * the alarm's channel and the given time.
 */
#include "app/gui/dialogs/GraphDialogCommand.h"

#include "app/core/AlarmList.h"
#include "app/gui/grid/ViewPrompts.h"
#include "app/gui/dialogs/StoredText.h"

namespace korv {

SiteIdParts SplitSiteId(std::string_view id, int part1Width, int part2Width) {
  // A negative width counts as zero, and a width past the id's end takes what is there: id "AB12"
  // with widths 3 and 5 gives "AB1" and "2".
  const std::size_t first = std::min(id.size(), static_cast<std::size_t>(std::max(part1Width, 0)));
  const std::string_view rest = id.substr(first);
  return {std::string(id.substr(0, first)), std::string(rest.substr(0, static_cast<std::size_t>(std::max(part2Width, 0))))};
}

DataPeriodRecord AlarmPeriod(const AlarmRecord& alarm, ProgramSeconds now) {
  return {kPeriodDaysUpToNow, 7, now, static_cast<std::int8_t>(AlarmChannel(alarm))};
}

void ShowGraphDialog(const AlarmListNode* node, const PeriodDialogContext& context, ProgramSeconds now, QWidget* owner) {
  if (node == nullptr) {
    ShowErrorBox(context.boxes, owner, UiText(context.texts, 952));
    return;
  }
  const SiteIdParts parts = SplitSiteId(AlarmSiteId(node->alarm), context.sites.part1Width, context.sites.part2Width);
  const DataPeriodRecord period = AlarmPeriod(node->alarm, now);
  CDataTimePeriodDialog dialog(parts.part1, parts.part2, &period, context, now, owner);
  dialog.exec();
}

}  // namespace korv
