#pragma once
// Folder and small file operations of the suite's file layer. None of them shows a message;
// results are small codes. Paths may use '\' or '/', and existing files and folders are found
// whatever the case of their names.

#include <cstdint>
#include <string>

namespace korv {

constexpr std::uint8_t kFolderMade = 0;          // the folder exists or was made
constexpr std::uint8_t kFolderCannotMake = 253;  // a level could not be made (or a file is in the way)
constexpr std::uint8_t kFolderNoDrive = 254;     // kept for callers; Linux paths have no drives
constexpr std::uint8_t kFolderNotAFolder = 255;  // empty, or the last component holds a '.'

// Makes every missing level of a folder path (absolute, or relative to the current folder), each
// forced to disk in its parent before the next (a level whose name cannot be forced is not made).
// An existing folder answers 0 and leaves path as it is; a folder that was made rewrites path
// with the levels spelt as on disk. The process's current folder is never changed.
std::uint8_t MakeFolderPath(std::string& path);

// Removes an empty folder; the outcome is not reported.
void RemoveFolder(const std::string& path);

bool FileExists(const std::string& path);

constexpr std::uint8_t kCopyDone = 0;
constexpr std::uint8_t kCopyFailed = 255;

// Copies source over target (replacing it, keeping the source's last-write time), then makes the
// target writable.
std::uint8_t CopyFileOver(const std::string& source, const std::string& target);

// 1 when the file was removed or (with onlyIfPresent) was not there; 0 when removal failed.
int DeleteFileIfPresent(const std::string& path, bool onlyIfPresent);

// A read-only file (no write permission for its owner) is made writable; times are kept.
void ClearReadOnly(const std::string& path);

// Linux has no drive letters: always -1.
int GetCurrentDriveIndex();

}  // namespace korv
