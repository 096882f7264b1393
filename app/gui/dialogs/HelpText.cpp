/*
 * Reads the help file. LoadHelpFile tries the chosen language's extension and then "eng", in each
 * folder in order, with one read per path that never waits. ParseHelpText splits the content into
 * the pieces a text-mode reader would give, requires the file marker in the first piece, and turns
 * each later piece into a formatted line; titles also become topics. Positions count the
 * characters of the lines as kept after their markers are removed.
 */
#include "app/gui/dialogs/HelpText.h"

#include <array>

#include "store/files/FolderJoin.h"
#include "store/files/FolderUtils.h"
#include "store/files/PathLookup.h"
#include "store/files/ReadHold.h"
#include "store/files/SafeStdioFile.h"

namespace korv {

namespace {

bool TakeMarker(std::string& line, std::string_view marker) {
  // Only the first occurrence of the marker is removed.
  const std::size_t at = line.find(marker);
  if (at == std::string::npos) return false;
  line.erase(at, marker.size());
  return true;
}

// The file's lines as the text-mode reader gives them: CR LF reads as LF, and a line longer than
// a piece comes as several pieces, only the last of which keeps the line end.
std::vector<std::string> SplitPieces(std::string_view content) {
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t i = 0; i < content.size(); ++i) {
    char c = content[i];
    // A CR is dropped only when an LF follows it; a lone CR stays in the piece.
    if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    piece.push_back(c);
    // A piece ends at a line end or when it holds kHelpLinePiece characters, whichever comes
    // first.
    if (c == '\n' || piece.size() == kHelpLinePiece) {
      pieces.push_back(std::move(piece));
      piece.clear();
    }
  }
  // A last line with no line end still counts.
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

// One quick try: a missing file or folder is passed over, one another program holds is told
// (held), and nothing is ever waited for.
bool ReadHelpFile(const std::string& path, std::string& content, bool& held) {
  held = false;
  if (!FileExists(path)) return false;
  CSafeStdioFile file;
  if (!file.TryOpen(ResolvePathCase(path), FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary)) {
    // A failed open reports held only when its cause shows another program has the file; otherwise
    // the path is passed over like an absent one.
    held = HeldByPeer(file.LastCause());
    return false;
  }
  std::array<char, 4096> buffer{};
  // Reads until Read returns 0 and appends each chunk as read.
  for (std::size_t got; (got = file.Read(buffer.data(), buffer.size())) > 0;) content.append(buffer.data(), got);
  return true;
}

}  // namespace

// Every marker present is removed whichever kind wins; with several, title outranks bold, then
// italic, then bold italic.
HelpFormat TakeHelpMarkers(std::string& line) {
  const bool title = TakeMarker(line, "<T>");
  const bool bold = TakeMarker(line, "<B>");
  const bool italic = TakeMarker(line, "<I>");
  const bool boldItalic = TakeMarker(line, "<BI>");
  if (title) return HelpFormat::kTitle;
  if (bold) return HelpFormat::kBold;
  if (italic) return HelpFormat::kItalic;
  if (boldItalic) return HelpFormat::kBoldItalic;
  return HelpFormat::kPlain;
}

bool ParseHelpText(std::string_view content, HelpText& out) {
  out = {};
  std::vector<std::string> pieces = SplitPieces(content);
  // Empty content parses as an empty help and succeeds. Otherwise the first piece must hold
  // kHelpFileMarker, and that piece is never shown.
  if (pieces.empty()) return true;
  if (pieces.front().find(kHelpFileMarker) == std::string::npos) return false;
  int position = 0;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    HelpLine line{std::move(pieces[i]), HelpFormat::kPlain, position};
    line.format = TakeHelpMarkers(line.text);
    // A topic's title is trimmed of trailing blanks and line ends; its position is where its line
    // starts.
    if (line.format == HelpFormat::kTitle) out.topics.push_back({TrimRight(line.text), position});
    // Lines "ab\n" and "<B>cd\n" get positions 0 and 3, the marker not counting.
    position += static_cast<int>(line.text.size());
    out.lines.push_back(std::move(line));
  }
  return true;
}

bool LoadHelpFile(std::span<const std::string> folders, const std::string& extension, HelpText& out,
                  std::string* heldFile) {
  if (heldFile) heldFile->clear();
  std::vector<std::string> extensions;
  if (!extension.empty()) extensions.push_back(extension);
  // English follows the chosen extension unless the two are equal ignoring case; an empty
  // extension tries English only.
  if (!EqualsNoCase(extension, "eng")) extensions.emplace_back("eng");
  for (const std::string& ext : extensions) {
    for (const std::string& folder : folders) {
      std::string content;
      bool held = false;
      const std::string path = JoinFolder(folder, std::string(kHelpFileBaseName) + "." + ext);
      if (!ReadHelpFile(path, content, held)) {
        // A held file ends the search at once, before any later folder or English is tried; out is
        // reset and heldFile names the file.
        if (!held) continue;
        if (heldFile) *heldFile = path;
        out = {};
        return false;
      }
      // ParseHelpText resets out first, so a file without the marker leaves out empty and the next
      // path is tried.
      if (ParseHelpText(content, out)) return true;
    }
  }
  out = {};
  return false;
}

}  // namespace korv
