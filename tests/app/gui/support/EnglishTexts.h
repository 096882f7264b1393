// The English texts as the word files hold them, read from the project's text table, for the screenshot tests
// (which are built with KORV_SOURCE_DIR and KORV_TEST_TOOLS_DIR).
#pragma once

#include <fstream>
#include <string>

#include "store/text/LanguageTable.h"

namespace korv::test {

inline CLanguageTable EnglishTexts() {
  CLanguageTable texts(std::string(KORV_TEST_TOOLS_DIR));
  texts.Resize(1100);
  std::ifstream table(std::string(KORV_SOURCE_DIR) + "/res/english_texts.tsv");
  for (std::string line; std::getline(table, line);) {
    const std::size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    texts.SetText(line.substr(tab + 1), std::stoi(line.substr(0, tab)));
  }
  return texts;
}

}  // namespace korv::test
