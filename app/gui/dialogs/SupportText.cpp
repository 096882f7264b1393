#include "app/gui/dialogs/SupportText.h"

#include <cstdio>
#include <map>
#include <memory>

#include "store/files/FolderJoin.h"
#include "store/files/OpenCFile.h"

namespace korv {

namespace {

// One text-mode read of at most a piece: CR LF reads as LF, and the piece ends after a line end.
bool ReadPiece(std::FILE* file, std::string& piece) {
  piece.clear();
  for (int c; piece.size() < kSupportLinePiece && (c = std::fgetc(file)) != EOF;) {
    if (c == '\r') {
      const int next = std::fgetc(file);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, file);
    }
    piece.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !piece.empty();
}

}  // namespace

std::string ReadSupportText(const std::string& folder) {
  // A file of the shared folder: only a regular file is read, never waited on.
  const CFilePtr file = OpenCFile(JoinFolder(folder, kSupportTextFileName), "rb");
  std::string text;
  if (!file) return text;
  for (std::string piece; ReadPiece(file.get(), piece);) {
    const std::string line = piece.substr(0, piece.find_first_of("\r\n"));
    if (text.size() + line.size() + 2 > kSupportTextMax) continue;
    text += line + "\r\n";
  }
  return text;
}

std::string LinkOpenErrorText(int code) {
  static const std::map<int, std::string> reasons = {
      {0, "The operating system is out\nof memory or resources."},
      {2, "The specified file was not found."},
      {3, "The specified path was not found."},
      {5, "The operating system denied\naccess to the specified file."},
      {8, "There was not enough memory to complete the operation."},
      {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
      {26, "A sharing violation occurred. "},
      {27, "The filename association is\nincomplete or invalid."},
      {28, "The DDE transaction could not\nbe completed because the request timed out."},
      {29, "The DDE transaction failed."},
      {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
      // What the desktop answers when nothing on it opens the address's kind (a browser, a
      // mail program): the links open web and e-mail addresses only, never files.
      {31, "There is no program set up to open\nthis web or e-mail address."},
      {32, "The specified dynamic-link library was not found."},
      {kLinkSchemeRefused, "Only web (http, https) and e-mail (mailto)\naddresses are opened."},
  };
  const auto found = reasons.find(code);
  const std::string reason = found != reasons.end() ? found->second : "Unknown Error (" + std::to_string(code) + ") occurred.";
  return "Unable to open hyperlink:\n\n" + reason;
}

}  // namespace korv
