// Random bytes as a word file (and, from its first bytes, as default.lan): loading must stay
// inside the file's bytes and the table's slots.

#include <chrono>
#include <cstdint>
#include <string>

#include "store/text/LanguageLoader.h"
#include "store/text/LanguageTable.h"
#include "store/files/SafeStdioFile.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korv;
  const std::string& folder = fuzz::ScratchFolder();
  DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
  DefaultFileEnvironment().errorLogPath = folder + "/FileErrors.txt";
  fuzz::WriteWholeFile(folder + "/words.eng", data, size);
  fuzz::WriteWholeFile(folder + "/default.lan", data, size < 206 ? size : 206);

  CLanguageTable table(folder);
  table.Resize(40);
  LoadWordFile(table, folder, "words", 10, 20);
  for (int n = -1; n <= 40; ++n) table.GetTextWithTabs(n);

  std::string name, extension;
  if (table.ReadLanguageChoice(name, extension)) {
    fuzz::WriteWholeFile(folder + "/words." + extension, data, size);
    LoadWordFile(table, folder, "words", 0, 40);
  }
  return 0;
}
