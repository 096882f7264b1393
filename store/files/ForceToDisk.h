#pragma once
// Forcing writes to disk. A write reaches the disk in the system's own time, and a power cut
// loses what had not; where the order of two writes matters after a power cut, the first is
// forced before the second is made. A file's data is forced by ForceFileData (or
// CSafeStdioFile::ForceToDisk); a name made, renamed, linked or removed in a folder is forced by
// ForceFolder of that folder: a new file wants both, its data and its folder.
//
// Each goes through the environment's calls (FileSystemCalls.h), so that a test can see what was
// forced. Each answers false when the system refused; nothing is logged here: the caller decides
// what a refusal means. Paths are taken as spelt on disk.

#include <string>

#include "store/files/SafeStdioFile.h"

namespace korv {

// The data written to the open file fd (fdatasync).
bool ForceFileData(int fd, const FileEnvironment& env = DefaultFileEnvironment());

// The entries of folder (empty: the current folder): the names made, renamed, linked or
// removed in it (fsync of the folder).
bool ForceFolder(const std::string& folder, const FileEnvironment& env = DefaultFileEnvironment());

// The entries of the folder that holds path's name, after path was made, renamed or removed.
bool ForceFolderOf(const std::string& path, const FileEnvironment& env = DefaultFileEnvironment());

}  // namespace korv
