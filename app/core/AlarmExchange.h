#pragma once
// The alarm core's side of the exchange file: every new alarm is written for the map program,
// every acknowledgement marks its record, and acknowledgements made in remote instances are
// taken back into this instance's list, store and grid.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/core/AlarmRecord.h"
#include "app/core/OccurrenceFile.h"
#include "app/core/OccurrenceRecord.h"

namespace korv {

// The site-id part widths of the settings (4 and 3 by default; each part at most 7).
struct SiteIdWidths {
  int part1 = 4;
  int part2 = 3;
};

// The body of an alarm: the id split by the widths, texts cut to their fields (none: empty).
OccurrenceBody MakeOccurrenceBody(const AlarmRecord& alarm, SiteIdWidths widths,
                                  std::optional<std::string_view> channelName,
                                  std::optional<std::string_view> siteDescription);

// Writes the alarm's record in the given state; outside remote mode a state of 1 is written as 2
// (the acknowledgement is this instance's own). False when the file could not be written (with
// a quick wait: not now). written, when given, receives the file for its force (see
// COccurrenceFile::WriteRecord).
bool WriteOccurrence(COccurrenceFile& file, int mode, SiteIdWidths widths, const AlarmRecord& alarm,
                     std::uint8_t state, std::optional<std::string_view> channelName = std::nullopt,
                     std::optional<std::string_view> siteDescription = std::nullopt,
                     FileWait wait = FileWait::kRetry, OccurrenceWrite how = OccurrenceWrite::kOverSame,
                     WrittenFile* written = nullptr);

// The alarm a record names (site id, stamp, type, channel; nothing else), as the list matches it.
AlarmRecord AlarmOfOccurrence(ConstBytes body);

}  // namespace korv
