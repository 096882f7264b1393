#pragma once
// The local copy of a site database that lies on another device (as a rule a network share):
// its files are copied into "localdbs" below the current folder and read from there. Only the
// files whose size or modification time differ are copied; each copy keeps the shared file's
// time (so the next comparison finds it equal) and its real name, and is written under a
// temporary name and renamed, so a reader never meets half a file.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korv {

inline constexpr const char* kLocalDatabaseFolder = "localdbs";

// One file of a database as a folder listing shows it.
struct DatabaseFileInfo {
  std::string name;            // upper case, for comparisons
  std::string realName;        // as it is on disk
  std::uint32_t lastWriteTime; // low 32 bits of the modification time in seconds
  std::uint32_t size;          // low 32 bits of the size
  bool needsCopy = true;
};

// What the local copy asks of the machine; tests replace parts of it.
struct LocalCopyEnvironment {
  std::function<std::string()> currentFolder;  // default: the process's current folder
  // True when the shared folder does not lie on the device of the current folder (a folder
  // that cannot be reached counts as another device). Default: compares st_dev.
  std::function<bool(const std::string& current, const std::string& shared)> onOtherDevice;
  // Copies source over target keeping the source's modification time; false on failure.
  std::function<bool(const std::string& source, const std::string& target)> copyFile;
};

LocalCopyEnvironment& DefaultLocalCopyEnvironment();

// Every file "name.*" of a folder (case ignored), in the folder's listing order.
std::vector<DatabaseFileInfo> ListDatabaseFiles(const std::string& folder, const std::string& name);

// The default copier: a temporary file beside the target, the source's time, then a rename.
bool CopyFileKeepingTime(const std::string& source, const std::string& target);

// 0: folderOut is the brought-up-to-date local folder; 255: folderOut is the shared folder.
int CopyDatabaseToLocalFolder(const std::string& sharedFolder, const std::string& name, bool forceLocalCopy,
                              LocalCopyEnvironment& env, std::string& folderOut);

}  // namespace korv
