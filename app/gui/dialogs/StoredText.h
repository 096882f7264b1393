#pragma once
// Stored texts (language texts, site texts, files) are Windows-1252; the widgets show Unicode.
// These are the only two crossings of that edge in the dialogs.

#include <QString>
#include <string>
#include <string_view>

#include "store/text/Cp1252.h"
#include "store/text/LanguageTable.h"

namespace korv {

inline QString FromStored(std::string_view text) { return QString::fromStdString(Cp1252ToUtf8(text)); }
inline std::string ToStored(const QString& text) { return Utf8ToCp1252(text.toStdString()); }
inline QString UiText(const CLanguageTable& texts, int n) { return FromStored(texts.GetText(n)); }

}  // namespace korv
