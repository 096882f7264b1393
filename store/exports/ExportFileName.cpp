/*
 * Builds export file names from an export kind, a site id, times and a few texts. The site id is
 * cleaned and cut into four forms; the table kinds are tried first, and the remaining kinds go
 * through a switch. Times become date fields through CLoggerStamp. Some builders write back into
 * the arguments (prefix characters, summary characters, label), and kind 33 draws on a counter
 * shared by the whole process.
 */
#include "store/exports/ExportFileName.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "store/time/LoggerStamp.h"

namespace korv {
namespace {

struct StampFields {
  int year, yy, month, day, hour, minute, second;
};

StampFields FieldsOf(ProgramSeconds seconds) {
  PackedStamp s = CLoggerStamp::SecondsToStamp(seconds);
  int yy = s[StampByte::year];
  // Two-digit years 0 to 49 fall in the 2000s and 50 to 99 in the 1900s: 23 gives 2023, 87 gives
  // 1987. Only the low seven bits of the seconds byte are used.
  return {yy < 50 ? 2000 + yy : 1900 + yy, yy, s[StampByte::month], s[StampByte::day],
          s[StampByte::hour], s[StampByte::minute], s[StampByte::second] & 0x7F};
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  // The first pass only measures the text. va_copy is needed because a va_list cannot be used
  // again after vsnprintf, and a negative length gives an empty string. The size + 1 lets the
  // terminator land on the string's own closing null.
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? length : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// The four forms of the site id that names are made of.
struct IdTexts {
  std::string l3, l4, g, z;
};

std::string LastChars(const std::string& text, std::size_t n) {
  return text.size() > n ? text.substr(text.size() - n) : text;
}

IdTexts FormIdTexts(const std::string& siteId, bool zeroPad) {
  // Site id "12345" without zero padding gives l3 "345", l4 "2345", g "__12345" and z "0012345";
  // with zero padding g is "0012345" too. Every '_' in g, including one from the id itself,
  // becomes '0' in z.
  IdTexts t{LastChars(siteId, 3), LastChars(siteId, 4), LastChars(siteId, 7), ""};
  // g holds at most 7 characters, so the padding count is never negative.
  t.g.insert(0, 7 - t.g.size(), zeroPad ? '0' : '_');
  t.z = t.g;
  for (char& c : t.z) c = c == '_' ? '0' : c;
  return t;
}

char SafeChar(char c) {
  auto u = static_cast<unsigned char>(c);
  // Control characters, DEL and both slashes become '_'; bytes from 0x80 up are kept.
  return (u < 0x20 || u == 0x7F || c == '/' || c == '\\') ? '_' : c;
}

// Kinds made of one fixed prefix (or two, chosen by the variant), one id form and a suffix.
enum class IdPart { L3, L4, G, Z };
struct SimpleKind {
  int kind;
  int firstVariant;  // the variant that selects firstPrefix; 0: there is one form only
  const char* firstPrefix;
  const char* otherPrefix;
  const char* suffix;
  IdPart part;
};

// Each kind appears at most once. Kinds 16 and 17 have no prefix and give just the z form +
// ".CSV", and kind 5 selects its first prefix on variant 2.
constexpr SimpleKind kSimpleKinds[] = {
    {0, 1, "P0ALL", "F0ALL", ".PRN", IdPart::L3},  {1, 1, "P0SUM", "F0SUM", ".PRN", IdPart::L3},
    {2, 1, "P0SUM", "F0SUM", ".PRN", IdPart::L3},  {3, 0, "B000", "", ".BIN", IdPart::L4},
    {5, 2, "QORF", "QORP", ".PRN", IdPart::L4},    {6, 0, "BRNE", "", ".PRN", IdPart::L4},
    {9, 0, "P0PRG", "", ".PRN", IdPart::L3},       {11, 1, "PA00", "FA00", ".PRN", IdPart::L4},
    {12, 1, "PMIN", "FMIN", ".PRN", IdPart::L4},   {13, 0, "D", "", ".SMD", IdPart::G},
    {14, 0, "A", "", ".TXT", IdPart::G},           {15, 0, "S", "", ".ZLT", IdPart::G},
    {16, 0, "", "", ".CSV", IdPart::Z},            {17, 0, "", "", ".CSV", IdPart::Z},
    {23, 0, "A", "", ".CSV", IdPart::G},           {24, 0, "A", "", ".XLS", IdPart::G},
    {25, 0, "A", "", ".CSV", IdPart::G},           {34, 0, "A", "", ".CSV", IdPart::G},
    {35, 0, "A", "", ".CSV", IdPart::G},
};

const std::string& PartOf(const IdTexts& t, IdPart part) {
  switch (part) {
    case IdPart::L3: return t.l3;
    case IdPart::L4: return t.l4;
    case IdPart::G: return t.g;
    case IdPart::Z: break;
  }
  return t.z;
}

std::optional<std::string> SimpleName(const ExportNameArgs& a, const IdTexts& t) {
  for (const SimpleKind& k : kSimpleKinds) {
    if (k.kind != a.exportKind) continue;
    // Kind 0 with variant 1 gives "P0ALL345.PRN"; any other variant gives "F0ALL345.PRN". A
    // firstVariant of 0 always takes firstPrefix.
    bool first = k.firstVariant == 0 || a.variant == k.firstVariant;
    return std::string(first ? k.firstPrefix : k.otherPrefix) + PartOf(t, k.part) + k.suffix;
  }
  return std::nullopt;
}

// Kind 10: prefix, L3 and the date, with a point before the last three characters.
std::string DatedPrefixName(ExportNameArgs& a, const IdTexts& t, const ExportNameSettings& s) {
  for (int i = 0; i < 2; ++i) {
    // Empty prefix characters are filled from the settings and stay filled in the caller's
    // arguments.
    if (a.prefixChars[i] == '\0') a.prefixChars[i] = s.prefixChars[i];
  }
  StampFields d = FieldsOf(a.time1);
  std::string name = Printf("%c%c%s%02d%02d%02d", SafeChar(a.prefixChars[0]), SafeChar(a.prefixChars[1]),
                            t.l3.c_str(), d.day, d.month, d.yy);
  // Prefix "AB", l3 "345" and 5 March 2023 give "AB345050323", which becomes "AB345050.323". The
  // six date digits make the insert position always valid.
  name.insert(name.size() - 3, ".");
  return name;
}

std::string AlarmFileName(const ExportNameArgs& a, const IdTexts& t) {
  StampFields d = FieldsOf(a.time2);
  // A number of zero or less leaves the number out after "AI".
  if (a.number <= 0) {
    return Printf("XJ%s-AI-%04d%02d%02d-%02d%02d%02d.ZLT", t.g.c_str(), d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
  }
  return Printf("XJ%s-AI%d-%04d%02d%02d-%02d%02d%02d.ZLT", t.g.c_str(), a.number, d.year, d.month, d.day, d.hour,
                d.minute, d.second);
}

std::string SummaryCharsName(ExportNameArgs& a) {
  for (char& c : a.sumChars) {
    auto u = static_cast<unsigned char>(c);
    // Each non-alphanumeric character becomes '_' when it is whitespace and '0' otherwise, changed
    // in the caller's arguments.
    if (!std::isalnum(u)) c = std::isspace(u) ? '_' : '0';
  }
  return Printf("SUMA%c%c%c.txt", a.sumChars[0], a.sumChars[1], a.sumChars[2]);
}

std::string ZeroPadded9(const std::string& text) {
  // Longer texts keep their first nine characters; shorter ones are padded with '0' on the left,
  // so "42" gives "000000042".
  return text.size() >= 9 ? text.substr(0, 9) : std::string(9 - text.size(), '0') + text;
}

std::string ThreeTextName(const ExportNameArgs& a) {
  std::string name = ZeroPadded9(SafeFileNameText(a.text1)) + " " + ZeroPadded9(SafeFileNameText(a.text2));
  // Without text3 the name has two parts.
  if (a.text3) name += " " + ZeroPadded9(SafeFileNameText(*a.text3));
  return name + ".txt";
}

std::string WithoutLeadingUnderscores(const std::string& text) {
  std::size_t start = text.find_first_not_of('_');
  // A text made only of underscores gives an empty string.
  return start == std::string::npos ? std::string() : text.substr(start);
}

// Kind 32: the label cleaned in place for a file name, upper case.
std::string LabelledName(ExportNameArgs& a, const IdTexts& t) {
  constexpr std::string_view kReplaced = "<>:\"/\\|?*.";
  a.label = SafeFileNameText(a.label);
  for (char& c : a.label) {
    auto u = static_cast<unsigned char>(c);
    // Whitespace, reserved characters and dots become '_'. Only ASCII letters are upper-cased, so
    // bytes from 0x80 up (multibyte UTF-8) are left whole.
    if (std::isspace(u) || kReplaced.find(c) != std::string_view::npos) {
      c = '_';
    } else if (u < 0x80) {
      c = static_cast<char>(std::toupper(u));
    }
  }
  StampFields d = FieldsOf(a.time2);
  // Leading underscores are dropped from both parts: g "__12345" appears as "12345".
  return Printf("%s_%s_(%04d-%02d-%02d_%02dh-%02dm-%02ds).csv", WithoutLeadingUnderscores(t.g).c_str(),
                WithoutLeadingUnderscores(a.label).c_str(), d.year, d.month, d.day, d.hour, d.minute, d.second);
}

int NextExportCounter() {
  static int counter = 0;
  int value = counter;
  // The counter runs from 0 to 9999 and then starts again at 0, so it always fits four digits;
  // every call in the process shares it.
  counter = counter >= 9999 ? 0 : counter + 1;
  return value;
}

std::string CountedName(const ExportNameArgs& a) {
  StampFields d = FieldsOf(a.time3);
  return Printf("WFQ%c%c%04d%02d%02d%02d%02d%02d%04d.KVX", SafeChar(a.codeChars[0]), SafeChar(a.codeChars[1]),
                d.year, d.month, d.day, d.hour, d.minute, d.second, NextExportCounter());
}

std::string TimedName(const ExportNameArgs& a, const IdTexts& t) {
  StampFields d = FieldsOf(a.time2);
  switch (a.exportKind) {
    case 27:
      // Variant 1 writes 'A' before the day number, any other variant 'D'.
      return Printf(a.variant == 1 ? "%s A%d %02d-%02d.csv" : "%s D%d %02d-%02d.csv", t.g.c_str(), a.dayNumber,
                    d.day, d.month);
    case 30:
      // %03d gives at least three digits, and more for numbers above 999.
      return Printf("S%s-%02d%02d%02d%02d%02d%02d.%03d", t.g.c_str(), d.yy, d.month, d.day, d.hour, d.minute,
                    d.second, a.number);
    case 31:
      return Printf("S%s-%02d%02d%02d%02d%02d%02d.csv", SafeFileNameText(a.text2).c_str(), d.yy, d.month, d.day,
                    d.hour, d.minute, d.second);
    default:
      // Any kind that neither the table nor a case handles ends here.
      return "Unknown";
  }
}

}  // namespace

std::string SafeFileNameText(std::string_view text) {
  std::string safe(text);
  for (std::size_t i = 0; i < safe.size(); ++i) {
    // A dot next to another dot becomes '_'. The test reads the original text, so replacing one
    // dot does not hide its neighbour: "a...b" gives "a___b", while single dots stay.
    bool dotPair = safe[i] == '.' && ((i + 1 < text.size() && text[i + 1] == '.') || (i > 0 && text[i - 1] == '.'));
    safe[i] = dotPair ? '_' : SafeChar(safe[i]);
  }
  return safe;
}

ExportNameSettings ExportNameSettingsFrom(const SettingsRecord& record) {
  ExportNameSettings s;
  s.idPadding = SettingU8(record, SettingsField::exportIdPadding);
  ConstBytes prefix = FieldBytes(record, SettingsField::exportPrefixChars);
  // At most prefixChars.size() bytes are copied; a shorter field leaves the remaining characters
  // at their defaults.
  for (std::size_t i = 0; i < s.prefixChars.size() && i < prefix.size(); ++i) {
    s.prefixChars[i] = static_cast<char>(prefix[i]);
  }
  return s;
}

std::string BuildExportFileName(ExportNameArgs& a, const ExportNameSettings& settings) {
  // The id is cleaned before it is cut, and a nonzero idPadding selects '0' rather than '_' for
  // the padding.
  const IdTexts t = FormIdTexts(SafeFileNameText(a.siteId), settings.idPadding != 0);
  // Table kinds come first; the switch only sees the kinds the table does not hold.
  if (std::optional<std::string> simple = SimpleName(a, t)) return *simple;
  switch (a.exportKind) {
    case 10: return DatedPrefixName(a, t, settings);
    case 18: return Printf("S%s.%03d", t.g.c_str(), a.number);
    case 19: return AlarmFileName(a, t);
    case 20:
    case 26: return SummaryCharsName(a);
    case 21: return ThreeTextName(a);
    case 22: return "FLOWSURVEY.txt";
    case 28: {
      StampFields d = FieldsOf(a.time1);
      // The four-digit year is always 2000 + yy here, so yy 23 gives 2023.
      return Printf("SummaryReport_%02d%02d%04d.csv", d.day, d.month, 2000 + d.yy);
    }
    case 29: return Printf("M%s.%03d", t.g.c_str(), a.number);
    case 32: return LabelledName(a, t);
    case 33: return CountedName(a);
    // Kinds 27, 30 and 31 get timed names; every other kind gives "Unknown".
    default: return TimedName(a, t);
  }
}

}  // namespace korv
