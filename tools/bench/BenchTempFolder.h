#pragma once
// A temporary folder for a benchmark's world, removed with everything in it when the object
// goes. Kept as a function-local static it lives until the program's end and is removed then,
// after every benchmark that used it; as a member it goes with its world.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace korv::bench {

// Makes a new folder "<prefix>XXXXXX", below the temporary folder unless the prefix is an
// absolute path. A run that cannot make one stops, so that nothing is ever written to, or
// removed from, a folder it does not own.
inline std::string MakeTempFolder(const std::string& prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (prefix + "XXXXXX")).string();  // an absolute prefix replaces base
  if (!mkdtemp(pattern.data())) {
    std::perror(("cannot make a temporary folder " + pattern).c_str());
    std::exit(EXIT_FAILURE);
  }
  return pattern;
}

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) : path_(MakeTempFolder(prefix)) {}
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace korv::bench
