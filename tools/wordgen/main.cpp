// wordgen <text table> <output folder>: writes the program's English word files (gnrlword.eng,
// alinword.eng) from the plain text table.

#include <algorithm>
#include <fstream>
#include <iostream>

#include "store/text/LanguageLoader.h"
#include "tools/wordgen/TextTable.h"

int main(int argc, char** argv) {
  using namespace korv;
  // Exit code 2 is for wrong usage, 1 for unreadable input or a failed write.
  if (argc != 3) {
    std::cerr << "usage: wordgen <text table> <output folder>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "wordgen: cannot read " << argv[1] << "\n";
    return 1;
  }
  int maxNumber = 0;
  // The highest number any word file covers, so the parser refuses table numbers that no file
  // would hold.
  for (const WordFileRange& range : kProgramWordFiles)
    maxNumber = std::max(maxNumber, range.first + range.count - 1);
  wordgen::TextTable table = wordgen::ParseTextTable(in, maxNumber);
  if (!table.error.empty()) {
    std::cerr << "wordgen: " << argv[1] << ": " << table.error << "\n";
    return 1;
  }
  for (const WordFileRange& range : kProgramWordFiles) {
    std::string path = std::string(argv[2]) + "/" + std::string(range.baseName) + ".eng";
    // Files are written in kProgramWordFiles order and the first failure ends the run; files
    // already written stay.
    if (!WriteWordFile(path, wordgen::WordFileEntries(table, range.first, range.count))) {
      std::cerr << "wordgen: cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
