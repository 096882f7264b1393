#pragma once
// The one way a file of a shared or working folder is opened. Anybody who can write to such a
// folder may put something other than a file under a name the program keeps: a FIFO (an open for
// reading waits for a writer that never comes; one for reading and writing opens at once and its
// read waits for ever), a socket, a folder, or a link to a device. So every open is made without
// waiting (O_NONBLOCK, never taking a terminal), the open file is looked at (fstat), anything but a
// regular file is closed again and refused, and a regular file is put back in blocking mode.
//
// A refusal is final for that open: what stands there stays until somebody removes it, so nobody
// retries it. It is logged (FileErrors.txt) with what stands there, once while it stands.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "store/files/FileSystemCalls.h"

namespace korv {

struct FileEnvironment;

struct RegularOpen {
  int fd = -1;         // the regular file, in blocking mode; -1 when the open failed or was refused
  int error = 0;       // the errno of an open that failed; 0 when opened or refused
  mode_t refused = 0;  // the type (S_IFIFO, S_IFSOCK...) of what stands where a regular file was wanted
  bool Opened() const { return fd >= 0; }
};

// open(2) of path with flags (O_NONBLOCK, O_NOCTTY and O_CLOEXEC are added) through calls, as above.
RegularOpen OpenRegularFile(const FileSystemCalls& calls, const std::string& path, int flags, mode_t mode = 0644);
// The same with the system's own open (mode 0644 for a file it makes): for the files that no test's
// disk stands in for (a read, the error log, the parsers' capture files).
RegularOpen OpenRegularFile(const std::string& path, int flags);

// What a file type is, in words for a log line: "a FIFO", "a socket", "a folder", "a device"...
std::string FileTypeText(mode_t type);

// The log line of a refused open: "<stamp><path>: <what> stands in the file's place, ...". Logged
// once for a path while the same type stands there: a step tried every second logs it once.
void LogNotARegularFile(const std::string& path, mode_t type);
void LogNotARegularFile(const std::string& path, mode_t type, const FileEnvironment& env);

}  // namespace korv
