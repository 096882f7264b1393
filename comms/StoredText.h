#pragma once
// Stored texts (language texts, status texts) are Windows-1252; the widgets need Unicode.

#include <QString>

#include <string_view>

namespace korv {

QString FromStoredText(std::string_view text);

}  // namespace korv
