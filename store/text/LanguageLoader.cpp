/*
 * Loads language texts from word files into a CLanguageTable. For each range, the English file is
 * read first, then the chosen language's file over it, so texts missing from a translation stay
 * English. A file is looked for in the table's folder, then the current folder, then the program's
 * folder. A file held by another program is reported through heldFile.
 */
#include "store/text/LanguageLoader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "store/text/WordFile.h"

namespace korv {

int LoadWordFile(CLanguageTable& table, const std::optional<std::string>& folder,
                 std::string_view baseName, int first, int count, std::string* heldFile) {
  // Positions at or past count are dropped, so a longer file cannot write into the next range.
  auto store = [&](int position, std::string_view text) {
    if (position < count) table.SetText(text, first + position);
  };
  const auto read = [&](const std::string& path) {
    const int result = ReadWordFile(path, store);
    // When another program holds the file, its path is recorded and the generic held result is
    // returned. All other results pass through unchanged.
    if (result != kWordFileHeldByPeer) return result;
    if (heldFile) *heldFile = path;
    return kWordFileHeld;
  };
  std::string stem = folder ? *folder + "/" + std::string(baseName) : std::string(baseName);
  int result = read(stem + ".eng");
  // The English file must load before the language choice is read. Any failure or hold stops the
  // load here.
  if (result != kWordFileLoaded) return result;
  std::string name, extension;
  bool choiceHeld = false;
  // The choice file is reported as held only when the failure came from a hold. Otherwise there is
  // no language to add.
  if (!table.ReadLanguageChoice(name, extension, &choiceHeld)) {
    if (!choiceHeld) return kWordFileNoLanguage;
    if (heldFile) *heldFile = table.GetLanguageFileName();
    return kWordFileHeld;
  }
  return read(stem + "." + extension);
}

namespace {

// A file found in the program's folder is loaded again from there as the current folder, so that
// every relative name the program uses later (settings, logs) lies beside the word files.
int LoadFromProgramFolder(CLanguageTable& table, const WordFileRange& file,
                          const std::string& programFolder, std::string* heldFile) {
  if (programFolder.empty()) return kWordFileFailed;
  const int result = LoadWordFile(table, programFolder, file.baseName, file.first, file.count, heldFile);
  // The current folder is changed only after the files were found in the program folder. A failure
  // to change folders is ignored, and the second load then reads by relative name.
  if (result == kWordFileFailed || result == kWordFileHeld) return result;
  std::error_code error;
  std::filesystem::current_path(programFolder, error);
  return LoadWordFile(table, std::nullopt, file.baseName, file.first, file.count, heldFile);
}

void LoadOneRange(CLanguageTable& table, const WordFileRange& file,
                  const std::string& programFolder, std::string* heldFile) {
  // A range ends at the first place that does not fail. Held or no-language results also stop the
  // search.
  if (table.Folder() &&
      LoadWordFile(table, table.Folder(), file.baseName, file.first, file.count, heldFile) != kWordFileFailed)
    return;
  if (LoadWordFile(table, std::nullopt, file.baseName, file.first, file.count, heldFile) != kWordFileFailed)
    return;
  LoadFromProgramFolder(table, file, programFolder, heldFile);
}

}  // namespace

void LoadLanguage(CLanguageTable& table, std::span<const WordFileRange> files,
                  const std::string& programFolder, std::string* heldFile) {
  if (heldFile) heldFile->clear();
  int count = table.Count();
  // The table grows to cover the largest first + count of any range and never shrinks.
  for (const WordFileRange& file : files) count = std::max(count, file.first + file.count);
  table.Resize(count);
  for (const WordFileRange& file : files) {
    std::string held;
    LoadOneRange(table, file, programFolder, &held);
    // Only the first held file across all ranges is reported.
    if (heldFile && heldFile->empty()) *heldFile = held;
  }
}

std::string ProgramFolder() {
  std::error_code error;
  // Reads the Linux /proc link to the running executable. If that fails, the result is empty, and
  // LoadFromProgramFolder then fails without searching.
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path().string();
}

}  // namespace korv
