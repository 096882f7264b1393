/*
 * ParseReportLines passes the non-empty lines through four steps held in a ReportState. The header
 * gives the report kind, hour and date. The site line, read per kind, gives the site id through
 * ReportIdRules. The alarm time line gives the stamp, and the first level line after these ends
 * the parse with the alarm's type and channel. A line that does not fit the current step is passed
 * over. A success text on any line before the level line sets the alarm's fromMessage byte.
 */
#include "app/core/ReportParser.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "store/time/LoggerStamp.h"

namespace korv {
namespace {

struct Keyword {
  const char* text;
  int value;
};

// Tested in this order; the first keyword found wins.
constexpr std::array<Keyword, 6> kHeaderKeywords{{
    {"ZNK1", kReportKindA},
    {"4747", kReportKindA},
    {"474", kReportKindA},
    {"ZNK2", kReportKindIdent},
    {"5747", kReportKindIdent},
    {"ZNK6", kReportKindPelux},
}};

// Texts that contain a later text come first, so a line with "OW/HIGH P" gets 4 rather than the 6
// of "IGH P".
constexpr std::array<Keyword, 11> kLevelKeywords{{
    {"WER/UPPER A", 1},
    {"LOWER A", 2},
    {"UPPER A", 3},
    {"OW/HIGH P", 4},
    {"WER/UPPER P", 4},
    {"LOW P", 5},
    {"LOWER P", 5},
    {"IGH P", 6},
    {"UPPER P", 6},
    {"MIN", 7},
    {"MNF", 7},
}};

// Header columns are counted back from the line's end: the five-character time starts 17 back, and
// the eight-character date fills the last 8, with day, month and year at 0, 3 and 6.
constexpr std::size_t kHeaderTimeBack = 17;
constexpr std::size_t kHeaderDateBack = 8;
constexpr std::size_t kIdentityColumn = 33;
constexpr std::size_t kIdentityLength = 8;

bool Contains(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }

// Never reads outside the line: a start past its end gives the empty text.
std::string Slice(const std::string& line, std::size_t start, std::size_t count) {
  return start >= line.size() ? std::string() : line.substr(start, count);
}

// Cuts at the first of any stop character: "12,34" with stops "," gives "12".
std::string CutAtAny(std::string text, const char* stops) {
  std::size_t end = text.find_first_of(stops);
  if (end != std::string::npos) text.resize(end);
  return text;
}

// The first number of "%02d:%02d" read from the text (0 when there is none).
int FirstClockNumber(const std::string& text, int* second = nullptr) {
  int a = 0;
  int b = 0;
  // Fields that do not match keep 0; for example, text without a colon leaves b at 0.
  std::sscanf(text.c_str(), "%02d:%02d", &a, &b);
  if (second) *second = b;
  return a;
}

int NumberOf(const std::string& text) { return std::atoi(text.c_str()); }

struct ReportState {
  int step = 0;  // 0 header, 1 site, 2 alarm time, 3 level line
  int kind = kReportKindA;
  int variant = 0;
  int reportHour = 0;
  int day = 0, month = 0, year = 0;
  AlarmRecord alarm{};
  bool successSeen = false;
};

// A 30-character line has its time read from column 13 and its date from column 22; a line of 17
// characters or fewer reads its time from column 0.
bool TakeHeader(const std::string& line, ReportState& s) {
  std::optional<int> kind = ReportHeaderKind(line);
  if (!kind) return false;
  s.kind = *kind;
  const std::size_t n = line.size();
  s.reportHour = FirstClockNumber(Slice(line, n > kHeaderTimeBack ? n - kHeaderTimeBack : 0, 5));
  const std::string date = Slice(line, n > kHeaderDateBack ? n - kHeaderDateBack : 0, kHeaderDateBack);
  s.day = NumberOf(Slice(date, 0, 2));
  s.month = NumberOf(Slice(date, 3, 2));
  s.year = NumberOf(Slice(date, 6, 2));
  return true;
}

std::string IdFromText(const std::string& idText, const ReportIdRules& rules) {
  const auto w1 = static_cast<std::size_t>(std::max(rules.part1Width, 0));
  const auto w2 = static_cast<std::size_t>(std::max(rules.part2Width, 0));
  // A four-character id is split 2 and 2 whatever the widths: "1234" with the standard widths 4
  // and 3 gives "__12_34".
  if (idText.size() == 4) return rules.makeSiteId(idText.substr(0, 2), idText.substr(2, 2));
  return rules.makeSiteId(Slice(idText, 0, w1), Slice(idText, w1, w2));
}

bool TakeSiteKindA(const std::string& line, ReportState& s, const ReportIdRules& rules) {
  if (Contains(line, "VESTOR")) {
    s.variant = 1;
  } else if (!Contains(line, "DUAL")) {
    return false;
  }
  std::size_t e = line.find("ENT =");
  if (e == std::string::npos) return false;
  // After "VESTOR" the id is the four characters from 9 past "ENT ="; otherwise it is the seven
  // from 5 past it. Either is cut at a comma.
  std::string idText = s.variant == 1 ? Slice(line, e + 9, 4) : Slice(line, e + 5, 7);
  SetAlarmSiteId(s.alarm, IdFromText(CutAtAny(idText, ","), rules));
  return true;
}

bool TakeSiteIdent(const std::string& line, ReportState& s, const ReportIdRules& rules) {
  if (!Contains(line, "IDENT")) return false;
  std::string identity = Slice(line, kIdentityColumn, kIdentityLength);
  std::string part1;
  std::string part2;
  rules.resolveIdentity(identity, part1, part2);
  SetAlarmSiteId(s.alarm, part1 + part2);
  return true;
}

bool TakeSitePelux(const std::string& line, ReportState& s, const ReportIdRules& rules) {
  if (!Contains(line, "PELUX")) return false;
  std::size_t e = line.find("ENT =");
  if (e == std::string::npos) return false;
  std::string idText = CutAtAny(Slice(line, e + 6, 7), ", ");
  // The id is padded with '_' in front to seven characters: "123" becomes "____123", which widths
  // 4 and 3 split as "____" and "123".
  idText.insert(0, 7 - idText.size(), '_');
  const auto w1 = static_cast<std::size_t>(std::max(rules.part1Width, 0));
  const auto w2 = static_cast<std::size_t>(std::max(rules.part2Width, 0));
  SetAlarmSiteId(s.alarm, rules.makeSiteId(Slice(idText, 0, w1), Slice(idText, w1, w2)));
  return true;
}

bool TakeSite(const std::string& line, ReportState& s, const ReportIdRules& rules) {
  switch (s.kind) {
    case kReportKindA: return TakeSiteKindA(line, s, rules);
    case kReportKindIdent: return TakeSiteIdent(line, s, rules);
    default: return TakeSitePelux(line, s, rules);
  }
}

bool TakeAlarmTime(const std::string& line, ReportState& s) {
  std::size_t l = line.find("LARM =");
  if (l == std::string::npos) return false;
  int minute = 0;
  const int hour = FirstClockNumber(Slice(line, l + 7, 5), &minute);
  // Seconds are 0. A report at hour 1 with an alarm at hour 23 moves the stamp back 86400 seconds,
  // to the day before the header's date; equal hours keep the header's date.
  PackedStamp stamp{0, static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(hour),
                    static_cast<std::uint8_t>(s.day), static_cast<std::uint8_t>(s.month),
                    static_cast<std::uint8_t>(s.year)};
  // An alarm hour after the report's hour happened the day before (minutes are not compared).
  if (hour > s.reportHour) stamp = CLoggerStamp::SecondsToStamp(CLoggerStamp::StampToSeconds(stamp) - 86400);
  std::copy(stamp.begin(), stamp.end(), s.alarm.begin() + AlarmField::stamp);
  return true;
}

std::uint8_t ChannelOfLevelLine(const std::string& line) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // A leading digit wins over a trailing one, and digit 1 is channel 0. The caller skips empty
  // lines, so front and back exist.
  if (digit(line.front())) return static_cast<std::uint8_t>(line.front() - '1');
  if (digit(line.back())) return static_cast<std::uint8_t>(line.back() - '1');
  return kAlarmNoChannel;
}

bool TakeLevelLine(const std::string& line, ReportState& s) {
  std::uint8_t type = ReportLevelType(line);
  if (type == 0) return false;
  s.alarm[AlarmField::type] = type;
  s.alarm[AlarmField::channel] = ChannelOfLevelLine(line);
  return true;
}

void CheckSuccess(const std::string& line, ReportState& s) {
  // Only the first success text counts. The level line returns before this check, so its own text
  // is not looked at.
  if (s.successSeen || !(Contains(line, "SUCCE") || Contains(line, "SSFUL"))) return;
  s.successSeen = true;
  s.alarm[AlarmField::fromMessage] = 1;
}

}  // namespace

std::optional<int> ReportHeaderKind(const std::string& line) {
  for (const Keyword& k : kHeaderKeywords) {
    if (Contains(line, k.text)) return k.value;
  }
  return std::nullopt;
}

std::uint8_t ReportLevelType(const std::string& line) {
  for (const Keyword& k : kLevelKeywords) {
    if (Contains(line, k.text)) return static_cast<std::uint8_t>(k.value);
  }
  return 0;
}

ReportIdRules StandardReportIdRules(int part1Width, int part2Width) {
  ReportIdRules rules;
  rules.part1Width = part1Width;
  rules.part2Width = part2Width;
  // Each part is right-aligned in its width and cut to its first width characters when longer;
  // widths are clamped to the places left out of seven.
  rules.makeSiteId = [part1Width, part2Width](const std::string& part1, const std::string& part2) {
    std::string id(7, '_');
    auto place = [&id](const std::string& part, int start, int width) {
      width = std::clamp(width, 0, 7 - start);
      int k = std::min<int>(width, static_cast<int>(part.size()));
      for (int i = 0; i < k; ++i) id[static_cast<std::size_t>(start + width - k + i)] = part[static_cast<std::size_t>(i)];
      return start + width;
    };
    // place returns where the next part starts, so part2 begins at the clamped end of part1.
    place(part2, place(part1, 0, part1Width), part2Width);
    return id;
  };
  rules.resolveIdentity = [part1Width, part2Width](std::string& identity, std::string& part1, std::string& part2) {
    CLoggerStamp(part1Width, part2Width).ResolveIdentity(identity, part1, part2, kMatchStandardOnly, {});
  };
  return rules;
}

std::optional<AlarmRecord> ParseReportLines(const std::vector<std::string>& lines, const ReportIdRules& given) {
  ReportIdRules rules = given;
  // Only the empty rules are filled, so a caller may give its own makeSiteId and keep the standard
  // identity split.
  if (!rules.makeSiteId || !rules.resolveIdentity) {
    ReportIdRules standard = StandardReportIdRules(given.part1Width, given.part2Width);
    if (!rules.makeSiteId) rules.makeSiteId = standard.makeSiteId;
    if (!rules.resolveIdentity) rules.resolveIdentity = standard.resolveIdentity;
  }
  ReportState s;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    bool done = false;
    switch (s.step) {
      case 0: done = TakeHeader(line, s); break;
      case 1: done = TakeSite(line, s, rules); break;
      case 2: done = TakeAlarmTime(line, s); break;
      // The level step returns at the first level line. Without one, the loop ends and none is
      // returned.
      default:
        if (TakeLevelLine(line, s)) return s.alarm;
    }
    // The step moves on only when its line was taken; any other line leaves it waiting for a later
    // one.
    if (done) ++s.step;
    CheckSuccess(line, s);
  }
  return std::nullopt;
}

}  // namespace korv
