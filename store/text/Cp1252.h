#pragma once
// Conversion of the suite's stored Windows-1252 texts at the boundaries that need Unicode:
// e-mail and the GUI. Stored texts stay Windows-1252 everywhere else.

#include <string>
#include <string_view>

namespace korv {

// The Unicode character of one Windows-1252 byte.
char32_t Cp1252CodePoint(unsigned char byte);

// Every byte becomes its Windows-1252 character in UTF-8. The five bytes that code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same number,
// as the Windows conversion does, so no byte is lost.
std::string Cp1252ToUtf8(std::string_view text);

// The way back for texts typed into the GUI. Characters that Windows-1252 cannot hold, and
// bytes that are not valid UTF-8, become `replacement`.
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');

// Appends the UTF-8 form of one code point (U+0000..U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace korv
