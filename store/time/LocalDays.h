#pragma once
// Local times normalised as mktime normalises them, faster where a day keeps one offset.
//
// With TZ unset, mktime checks /etc/localtime for a change (a stat) on every call: that is most
// of a time stamp's text when the grid sizes its columns over thousands of rows. A day whose
// offset holds from its first second to its last is normalised once; a time of that day within
// the day's ranges (hour 0-23, minute and second 0-59) then takes the day's answer with its own
// hour, minute and second. Any other time, and any day with a change of offset in it, goes to
// mktime. What a thread learnt of its days is forgotten once a second, and whenever TZ changes,
// so a change of the zone is seen as mktime would see it, within a second.

#include <ctime>

namespace korv {

// As std::mktime(&tm) with tm.tm_isdst as given: tm normalised in place (weekday, day of the
// year, daylight-saving flag, offset and zone name included); false where mktime fails.
bool NormaliseLocalTime(std::tm& tm);

}  // namespace korv
