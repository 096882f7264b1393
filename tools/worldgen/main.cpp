// worldgen: writes a complete working folder for the alarm receiver from a short description.

#include <iostream>

#include "store/files/FolderJoin.h"
#include "store/files/FolderUtils.h"
#include "store/text/LanguageLoader.h"
#include "tools/worldgen/WorldCommand.h"

int main(int argc, char** argv) {
  using namespace korv;
  // The build puts the English word files beside the program; without them the text table of
  // the sources is built into word files.
  std::string texts = ProgramFolder();
  if (texts.empty() || !FileExists(JoinFolder(texts, "gnrlword.eng"))) texts = KORV_ENGLISH_TEXTS;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return worldgen::RunWorldCommand(args, texts, std::cout, std::cerr);
}
