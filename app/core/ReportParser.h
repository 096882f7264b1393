#pragma once
// The printed alarm report that a logger sends during a call: a header line that names the
// report kind and gives the report's time and date, a line with the site, the alarm time and the
// level line that names the alarm. One report gives at most one alarm.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/AlarmRecord.h"

namespace korv {

// How the report's site texts become a site id (the settings' part widths and id rules).
struct ReportIdRules {
  int part1Width = 4;
  int part2Width = 3;
  // Each part right-aligned in its width with '_' in front (the settings' MakeSiteId).
  std::function<std::string(const std::string& part1, const std::string& part2)> makeSiteId;
  // Splits an eight-character logger identity into the two id parts (the logger stamp's rule).
  std::function<void(std::string& identity, std::string& part1, std::string& part2)> resolveIdentity;
};

// The rules of a program without a site database behind them: MakeSiteId's padding and the
// identity's standard split, for the given widths. Rules left empty are filled with these.
ReportIdRules StandardReportIdRules(int part1Width, int part2Width);

// The report kinds of the header keywords.
enum ReportKind : int { kReportKindA = 0, kReportKindIdent = 2, kReportKindPelux = 3 };

// The header keyword's kind, tested in the keyword order; none for a line without one. "474" is
// tested before "5747": a line holding both is a kind-0 header.
std::optional<int> ReportHeaderKind(const std::string& line);

// The level line's alarm type (0: not a level line).
std::uint8_t ReportLevelType(const std::string& line);

// The alarm of the report's lines; none when a step is missing.
std::optional<AlarmRecord> ParseReportLines(const std::vector<std::string>& lines, const ReportIdRules& rules);

}  // namespace korv
