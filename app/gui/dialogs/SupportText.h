#pragma once
// The texts of the technical support dialog that do not come from the language table: the
// support lines of techsprt.txt and the reasons a link could not be opened.

#include <string>

namespace korv {

constexpr const char* kSupportTextFileName = "techsprt.txt";
constexpr std::size_t kSupportLinePiece = 254;
constexpr std::size_t kSupportTextMax = 1'999;

// The lines of techsprt.txt in folder (found without regard to case), each ended by CR LF. A line
// longer than a piece is read as several lines; a line that would take the text past its maximum
// is left out. A missing file gives an empty text. Windows-1252, as stored.
std::string ReadSupportText(const std::string& folder);

// The result of a link whose address is not a web or e-mail address: it is not opened.
constexpr int kLinkSchemeRefused = -1;

// "Unable to open hyperlink:" with the reason for an open result (results above 32 succeed);
// 31, the desktop's answer when nothing on it opens the address, speaks of a web or e-mail
// address.
std::string LinkOpenErrorText(int code);

}  // namespace korv
