// The English word files of a world: the build's own files copied byte for byte, or the text
// table built into word files the way the build does it.

#include <fstream>

#include "store/files/FolderJoin.h"
#include "store/files/FolderUtils.h"
#include "store/text/LanguageLoader.h"
#include "store/text/WordFile.h"
#include "tools/wordgen/TextTable.h"
#include "tools/worldgen/WorldParts.h"

namespace korv::worldgen {

namespace {

// A base name X gives the file name X.eng.
std::string WordFileName(const WordFileRange& range) { return std::string(range.baseName) + ".eng"; }

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string BuildFromTable(const std::string& folder, const std::string& tablePath) {
  std::ifstream in(tablePath, std::ios::binary);
  if (!in) return "cannot read the text table " + tablePath;
  int maxNumber = 0;
  // The highest text number any range covers is first + count - 1, e.g. first 1000 with count 500
  // gives 1499.
  for (const WordFileRange& range : kProgramWordFiles) maxNumber = std::max(maxNumber, range.first + range.count - 1);
  wordgen::TextTable table = wordgen::ParseTextTable(in, maxNumber);
  if (!table.error.empty()) return tablePath + ": " + table.error;
  for (const WordFileRange& range : kProgramWordFiles) {
    std::string path = JoinFolder(folder, WordFileName(range));
    // Each range gets its own file holding only its numbers. The first failure stops the loop,
    // leaving earlier files written.
    if (!WriteWordFile(path, wordgen::WordFileEntries(table, range.first, range.count))) return "cannot write " + path;
  }
  return {};
}

std::string CopyBuilt(const std::string& folder, const std::string& sourceFolder) {
  for (const WordFileRange& range : kProgramWordFiles) {
    std::string from = JoinFolder(sourceFolder, WordFileName(range));
    // Files are copied by the same name from the source folder, and any result other than
    // kCopyDone stops the copying.
    if (CopyFileOver(from, JoinFolder(folder, WordFileName(range))) != kCopyDone) {
      return "cannot copy the word file " + from;
    }
  }
  return {};
}

}  // namespace

std::string WriteWordFiles(const std::string& folder, const std::string& source) {
  if (source.empty()) return "no source of the English texts was given";
  // Only the ".tsv" suffix selects the table; any other source is taken as a folder of built word
  // files.
  return EndsWith(source, ".tsv") ? BuildFromTable(folder, source) : CopyBuilt(folder, source);
}

CLanguageTable LoadWorldTexts(const std::string& folder) {
  CLanguageTable table(folder);
  int count = 0;
  // The table is sized one past the highest number, first + count, e.g. 1000 + 500 gives 1500, so
  // every range's last index fits.
  for (const WordFileRange& range : kProgramWordFiles) count = std::max(count, range.first + range.count);
  table.Resize(count);
  for (const WordFileRange& range : kProgramWordFiles) {
    LoadWordFile(table, folder, range.baseName, range.first, range.count);
  }
  return table;
}

}  // namespace korv::worldgen
