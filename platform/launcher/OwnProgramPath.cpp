/*
 * Works out the path a restart should use, preferring the started name placed beside the resolved
 * binary, and checks whether a path can be run.
 */
#include "platform/launcher/OwnProgramPath.h"

#include <unistd.h>

#include <filesystem>

namespace korv {

std::string OwnProgramPath(const std::string& startedAs) {
  std::error_code error;
  const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
  // When /proc/self/exe cannot be read, the first argument comes back unchanged.
  if (error) return startedAs;
  const std::string name = std::filesystem::path(startedAs).filename().string();
  if (!name.empty()) {
    const std::filesystem::path beside = binary.parent_path() / name;
    // For example, startedAs "./korvaneservice" with the binary at /opt/k/korvane gives
    // /opt/k/korvaneservice when that file exists.
    if (std::filesystem::is_regular_file(beside, error)) return beside.string();
  }
  return binary.string();
}

bool IsRunnableProgram(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

}  // namespace korv
