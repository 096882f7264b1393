#pragma once
// A fresh folder under /tmp for one generated world, removed afterwards, and the bytes of every
// file below a folder (to compare two writes of a world).

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tools/worldgen/WorldWriter.h"

namespace korv::test {

class WorldFolder {
 public:
  WorldFolder() {
    char pattern[] = "/tmp/korv-world-XXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~WorldFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  WorldFolder(const WorldFolder&) = delete;
  WorldFolder& operator=(const WorldFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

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
