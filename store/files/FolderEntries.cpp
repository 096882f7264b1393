/*
 * Lists a folder through error codes so no exception escapes; the environment's hook, when set,
 * hears of each entry passed.
 */
#include "store/files/FolderEntries.h"

#include "store/files/SafeStdioFile.h"

namespace korv {

bool ForEachFolderEntry(const std::string& folder, const std::function<bool(const std::filesystem::directory_entry&)>& visit) {
  const std::string path = folder.empty() ? "." : folder;
  std::error_code error;
  std::filesystem::directory_iterator it(path, error);
  const std::filesystem::directory_iterator end;
  for (; !error && it != end; it.increment(error)) {
    // A visitor's stop is no failure: true.
    if (!visit(*it)) return true;
    if (const auto& passed = DefaultFileEnvironment().folderEntryPassed) passed(path);
  }
  return !error;
}

}  // namespace korv
