#pragma once
// A plain C-stdio open for the capture files that the report and line parsers read: no retries
// and no error log. Existing files are found whatever the case of their names; '\' reads as '/'.
// A mode that writes never follows a symbolic link in the file's own place. Only a regular file
// is opened, without waiting for anything else in its place (RegularFile.h).

#include <cstdio>
#include <memory>
#include <string>

namespace korv {

struct CFileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using CFilePtr = std::unique_ptr<std::FILE, CFileCloser>;

// Null when the file cannot be opened.
CFilePtr OpenCFile(const std::string& path, const char* mode);

}  // namespace korv
