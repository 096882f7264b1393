#pragma once
// A network share that refuses some names at the link of a written file to them, as the system's
// client for the share answers (an errno of the test's choosing); every other name is taken.
// Installed in the process's file calls for its lifetime.

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "store/files/SafeStdioFile.h"

namespace korv::test {

class RefusingShare {
 public:
  using Refuses = std::function<bool(const std::string& name)>;

  RefusingShare(Refuses refuses, int error) : refuses_(std::move(refuses)), error_(error), saved_(FileCalls()) {
    FileCalls().linkOpen = [this](int fd, const char* made) {
      if (refuses_(std::filesystem::path(made).filename().string())) {
        ++refusals_;
        errno = error_;
        return -1;
      }
      return saved_.linkOpen(fd, made);
    };
  }
  ~RefusingShare() { FileCalls() = saved_; }
  RefusingShare(const RefusingShare&) = delete;
  RefusingShare& operator=(const RefusingShare&) = delete;

  int Refusals() const { return refusals_; }

 private:
  Refuses refuses_;
  int error_;
  FileSystemCalls saved_;
  int refusals_ = 0;
};

}  // namespace korv::test
