#pragma once
// The plain source table of the program's texts: one text a line, "number<TAB>text". Blank lines
// and lines starting with '#' are comments. Texts keep the word-file escapes ("&" before the
// accelerator, "<TAB>", "<CR>") as they are to be stored.

#include <istream>
#include <map>
#include <vector>
#include <string>

#include "store/text/WordFile.h"

namespace korv::wordgen {

struct TextTable {
  std::map<int, std::string> texts;
  std::string error;  // first fault found, with its line number; empty when the table is sound
};

// Numbers must lie in 0..maxNumber and appear once.
TextTable ParseTextTable(std::istream& in, int maxNumber);

// The records of one word file: texts first..first+count-1, up to the last one the table holds;
// a number the table lacks gets "*****", the text a missing number shows anyway.
std::vector<WordEntry> WordFileEntries(const TextTable& table, int first, int count);

}  // namespace korv::wordgen
