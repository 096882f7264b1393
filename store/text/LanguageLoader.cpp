#include "store/text/LanguageLoader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "store/text/WordFile.h"

namespace korv {

int LoadWordFile(CLanguageTable& table, const std::optional<std::string>& folder,
                 std::string_view baseName, int first, int count) {
  auto store = [&](int position, std::string_view text) {
    if (position < count) table.SetText(text, first + position);
  };
  std::string stem = folder ? *folder + "/" + std::string(baseName) : std::string(baseName);
  int result = ReadWordFile(stem + ".eng", store);
  if (result != kWordFileLoaded) return result;
  std::string name, extension;
  if (!table.ReadLanguageChoice(name, extension)) return kWordFileNoLanguage;
  return ReadWordFile(stem + "." + extension, store);
}

namespace {

// A file found in the program's folder is loaded again from there as the current folder, so that
// every relative name the program uses later (settings, logs) lies beside the word files.
int LoadFromProgramFolder(CLanguageTable& table, const WordFileRange& file,
                          const std::string& programFolder) {
  if (programFolder.empty()) return kWordFileFailed;
  if (LoadWordFile(table, programFolder, file.baseName, file.first, file.count) == kWordFileFailed)
    return kWordFileFailed;
  std::error_code error;
  std::filesystem::current_path(programFolder, error);
  return LoadWordFile(table, std::nullopt, file.baseName, file.first, file.count);
}

void LoadOneRange(CLanguageTable& table, const WordFileRange& file,
                  const std::string& programFolder) {
  if (table.Folder() &&
      LoadWordFile(table, table.Folder(), file.baseName, file.first, file.count) != kWordFileFailed)
    return;
  if (LoadWordFile(table, std::nullopt, file.baseName, file.first, file.count) != kWordFileFailed)
    return;
  LoadFromProgramFolder(table, file, programFolder);
}

}  // namespace

void LoadLanguage(CLanguageTable& table, std::span<const WordFileRange> files,
                  const std::string& programFolder) {
  int count = table.Count();
  for (const WordFileRange& file : files) count = std::max(count, file.first + file.count);
  table.Resize(count);
  for (const WordFileRange& file : files) LoadOneRange(table, file, programFolder);
}

std::string ProgramFolder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path().string();
}

}  // namespace korv
