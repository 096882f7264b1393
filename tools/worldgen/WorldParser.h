#pragma once
// The text form of a world description: one statement a line, words separated by blanks, a
// text with blanks in double quotes, '#' starting a comment. Site statements (channel, forward,
// member, logger-type) belong to the site line above them. WorldSyntaxHelp lists them all.
// Texts shown to users (descriptions, names, channel texts) are written in UTF-8 and stored in
// Windows-1252; a character that code page lacks is an error.

#include <string>
#include <string_view>

#include "tools/worldgen/WorldDescription.h"

namespace korv::worldgen {

class CWorldParser {
 public:
  explicit CWorldParser(WorldDescription& world) : world_(world) {}

  // One line; origin names it in the error ("world.txt:12"). Lines that carry a password are
  // refused unless secretsAllowed (a command line is visible to every user of the machine).
  // False with Error() set when the line is faulty; the world keeps what earlier lines gave.
  bool ParseLine(std::string_view line, const std::string& origin, bool secretsAllowed = true);
  // Every line of a text, numbered from 1 after the name; stops at the first faulty line.
  bool ParseText(std::string_view text, const std::string& name);

  const std::string& Error() const { return error_; }

 private:
  WorldDescription& world_;
  std::string error_;
};

// The statements of the text form, for --help.
const char* WorldSyntaxHelp();

}  // namespace korv::worldgen
