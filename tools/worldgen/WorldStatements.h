#pragma once
// The statements of the text form, by keyword. Each runs on the words after its keyword and
// answers an empty text, or the fault.

#include <span>
#include <string>
#include <string_view>

#include "tools/worldgen/WorldDescription.h"
#include "tools/worldgen/WorldWords.h"

namespace korv::worldgen {

using StatementFunction = std::string (*)(WorldDescription&, const Words&);

struct Statement {
  std::string_view keyword;
  StatementFunction run;
  bool secret;  // carries a password
};

// Settings, ports, mail, users, phone book and offices.
std::span<const Statement> SettingsStatements();
// This program's display and sound settings (Korvane.cfg).
std::span<const Statement> DisplayStatements();
// A site and the statements that belong to the last site.
std::span<const Statement> SiteStatements();

}  // namespace korv::worldgen
