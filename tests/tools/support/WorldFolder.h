#pragma once
// A fresh folder for one generated world, the built texts to write it with, and the bytes of
// every file below a folder (to compare two writes of a world).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tools/worldgen/WorldWriter.h"
#include "../../store/support/ScratchFolder.h"

namespace korv::test {

// A scratch folder of the store tests, removed with the world in it.
using WorldFolder = ScratchFolder;

// The built English word files, as the build puts them beside the programs.
inline worldgen::WorldWriteOptions BuiltTexts() {
  worldgen::WorldWriteOptions options;
  options.textSource = KORV_TEST_TOOLS_DIR;
  return options;
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Relative path -> bytes of every file below the folder; folders map to "<folder>".
inline std::map<std::string, std::string> TreeBytes(const std::string& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string name = std::filesystem::relative(entry.path(), folder).string();
    tree[name] = entry.is_directory() ? std::string("<folder>") : FileBytes(entry.path().string());
  }
  return tree;
}

}  // namespace korv::test
