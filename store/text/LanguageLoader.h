#pragma once
// Loading the word files into the language table: the English file of each range first, then
// the file of the language chosen in default.lan over it; looked for in the table's folder, the
// current folder and the program's own folder.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/text/LanguageTable.h"

namespace korv {

constexpr int kWordFileLoaded = 0;       // the English file and the chosen language's file
constexpr int kWordFileHeld = 253;       // another program holds a file to read: tried again later
constexpr int kWordFileNoLanguage = 254; // the English file; no valid language choice
constexpr int kWordFileFailed = 255;

struct WordFileRange {
  std::string_view baseName;
  int first;
  int count;
};

// This program's two word files, in the order they are loaded at start.
inline constexpr WordFileRange kProgramWordFiles[] = {{"alinword", 788, 270}, {"gnrlword", 0, 788}};

// Loads "<folder>/<baseName>.eng" (the bare name without a folder), then, when that was read
// without fault and default.lan chooses a language, "<baseName>.<extension>" from the same place.
// Record n of a file becomes text first + n when n is below count. Each file is opened with one
// quick try: kWordFileHeld, with heldFile naming it, when another program holds one.
int LoadWordFile(CLanguageTable& table, const std::optional<std::string>& folder,
                 std::string_view baseName, int first, int count, std::string* heldFile = nullptr);

// Sizes the table for every range and loads each file from the first place that does not fail.
// A file found only in programFolder makes that folder the process's current folder. A file
// another program holds stops the load of its range (it may be the one to take): heldFile then
// names it, and the caller loads again later.
void LoadLanguage(CLanguageTable& table, std::span<const WordFileRange> files,
                  const std::string& programFolder, std::string* heldFile = nullptr);

// The folder of the running program ("" when it cannot be told).
std::string ProgramFolder();

}  // namespace korv
