#pragma once
// A folder's entries, listed without exceptions: a folder that cannot be opened, or whose read
// fails part-way (a share that drops, a folder removed while it is read), ends the listing where
// it stands. The callers run in a constructor or a Qt slot, which no exception may leave.

#include <filesystem>
#include <functional>
#include <string>

namespace korv {

// visit receives each entry in the order the folder gives them (folder empty: the current
// folder) and answers whether to go on. False when a read failed before the folder's end (what
// was visited stays visited).
bool ForEachFolderEntry(const std::string& folder, const std::function<bool(const std::filesystem::directory_entry&)>& visit);

}  // namespace korv
