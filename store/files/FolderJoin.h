#pragma once
// A suite file in a folder: "folder/name", or the bare name (the current folder) when no folder
// is given. Folders stored by the suite may use '\'; the file layer reads either separator.

#include <string>
#include <string_view>

namespace korv {

inline std::string JoinFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty()) path += '/';
  path += name;
  return path;
}

}  // namespace korv
