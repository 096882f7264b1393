#pragma once
// The help file: a plain text file whose first line carries the help-file marker and whose every
// further line is one paragraph, formatted by the markers it carries. Title lines are also the
// topics of the help bar. Texts stay Windows-1252 here; the bar converts them for display.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

constexpr std::string_view kHelpFileMarker = "<VELMAR HELP FILE>";
constexpr std::string_view kHelpFileBaseName = "Korvane Help";
// A file line longer than this is read, and shown, as several lines.
constexpr std::size_t kHelpLinePiece = 998;

enum class HelpFormat { kTitle, kBold, kItalic, kBoldItalic, kPlain };

struct HelpLine {
  std::string text;  // without markers; ends with '\n' unless it is a piece of a longer line or the file's last line
  HelpFormat format = HelpFormat::kPlain;
  int position = 0;  // of its first character in the shown text
};

struct HelpTopic {
  std::string title;  // the title line without trailing white space
  int position = 0;
};

struct HelpText {
  std::vector<HelpLine> lines;
  std::vector<HelpTopic> topics;
};

// Removes the first occurrence of each marker from line and answers the format they decide.
HelpFormat TakeHelpMarkers(std::string& line);

// The lines of a help file's content (Windows line ends read as line ends). False when the first
// line lacks the marker; an empty content is a help file without text.
bool ParseHelpText(std::string_view content, HelpText& out);

// The help file "<base>.<extension>", found without regard to case, in the first of folders that
// holds one with the marker; else the English one looked for the same way. So the chosen
// language's help shows wherever it lies, and an English file only when there is none. False
// when no folder holds either. Each file is opened with one quick try: one that another program
// holds ends the search (it may be the one to show), false with heldFile naming it, and the
// caller reads again later.
bool LoadHelpFile(std::span<const std::string> folders, const std::string& extension, HelpText& out,
                  std::string* heldFile = nullptr);

}  // namespace korv
