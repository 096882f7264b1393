/*
 * Turns the text form of a world into a WorldDescription, one line at a time. ParseText strips a
 * leading UTF-8 mark, cuts the text at line feeds and numbers each line. ParseLine splits a line
 * into words and looks the first word up in the settings, display and site statement tables, in
 * that order. It refuses password statements when secrets are not allowed, and otherwise runs the
 * statement on the remaining words against the shared world. The first fault is kept in error_,
 * prefixed with the line's origin, and stops the text.
 */
#include "tools/worldgen/WorldParser.h"

#include "tools/worldgen/WorldStatements.h"

namespace korv::worldgen {

namespace {

const Statement* FindStatement(const std::string& keyword) {
  // The first table that holds the keyword wins, so a keyword found in two tables runs the earlier
  // table's statement.
  for (std::span<const Statement> table : {SettingsStatements(), DisplayStatements(), SiteStatements()}) {
    for (const Statement& s : table) {
      if (s.keyword == keyword) return &s;
    }
  }
  return nullptr;
}

}  // namespace

bool CWorldParser::ParseLine(std::string_view line, const std::string& origin, bool secretsAllowed) {
  Words words;
  std::string fault;
  if (!SplitWords(line, words, fault)) {
    error_ = origin + ": " + fault;
    return false;
  }
  // A line that yields no words is accepted and changes nothing.
  if (words.empty()) return true;
  const Statement* statement = FindStatement(words[0]);
  if (!statement) {
    fault = "unknown statement \"" + words[0] + "\"";
  } else if (statement->secret && !secretsAllowed) {
    fault = words[0] + " carries a password: give it in a description file, not on the command line";
  } else {
    // The statement gets the words after its keyword, so a[0] in each statement is the first
    // argument.
    fault = statement->run(world_, Words(words.begin() + 1, words.end()));
  }
  // error_ changes only on a fault, so a later good line leaves the earlier message in place.
  if (!fault.empty()) error_ = origin + ": " + fault;
  return fault.empty();
}

bool CWorldParser::ParseText(std::string_view text, const std::string& name) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";  // editors put it at the start of UTF-8 files
  // The mark is stripped only at the very start of the text; one further on stays part of its
  // line.
  if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark) text.remove_prefix(kUtf8Mark.size());
  int number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A final line with no line feed is still parsed; a text ending in a line feed gives no empty
    // extra line, because the loop ends once the text is empty.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Numbers count every line, blank ones included, so "world.txt:12" is the twelfth line of the
    // file.
    if (!ParseLine(line, name + ":" + std::to_string(++number))) return false;
  }
  return true;
}

const char* WorldSyntaxHelp() {
  return R"(Description statements (one a line; "quotes" around texts with blanks; # comments):
  clock SECONDS                  local wall clock for stamps and defaults (default: now)
  data-folder PATH               relative to the working folder, or absolute (default DATA)
  id-widths PART1 PART2          site id part widths, each 2..7, adding up to 7 (default 4 3)
  phone-digits N                 trailing digits that match a sender to a site (default 9)
  port COM DEVICE BAUD [off] [pulse] [init TEXT] [device PATH]
                                 DEVICE: modem, gsm, pad, paknet, direct or a type code;
                                 device PATH goes into comports.map
  smtp-host HOST | smtp-port N | smtp-from ADDRESS | smtp-user NAME | smtp-password PASSWORD
  forward-folder long|code|keyvalue PATH
  logon required|none            (default none)
  user NAME PASSWORD [rights all|view|none]
  contact NAME PHONE|- [ADDRESS] one phone book row; forward rules name it
  office CODE NAME [off]         one office; off leaves it out of the enabled offices
  use-offices on|off             forward only for sites of enabled offices
  sound on|off | sound-repeat SECONDS | sound-file PATH
  display unacknowledged|period
  display-period day|week|month|quarter|half-year|year|days N
  download none|automatic|manual [SECONDS]
  site ID [DESCRIPTION [PHONE1 [PHONE2]]]   ID has exactly 7 characters
    logger-type CODE
    channel N NAME|- [type N] [text TEXT]    N is 1..16; - keeps the default name
    forward CONTACT|- sms|email|file... [format long|code|keyvalue]
    member OFFICE...
Statements with a password are taken from description files only.
)";
}

}  // namespace korv::worldgen
