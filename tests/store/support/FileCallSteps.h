#pragma once
// The steps of a piece of work as the file layer sees them: every call of the process's file
// environment (FileCalls(): opens that may make or cut, writes, cuts, renames, links, removals,
// forces, mode and owner changes) and every positioned read of a file opened through it. Before
// each call that the installing thread makes, a hook runs with the step's number (from 1) and the
// call's name, and may fail the call with an errno. Calls of other threads (a sibling's) pass on
// untouched and uncounted.

#include <cerrno>
#include <functional>
#include <string>
#include <thread>

#include "store/files/SafeStdioFile.h"

namespace korv::test {

class FileCallSteps {
 public:
  // Answers 0 to let the call go on, or the errno it fails with.
  using Hook = std::function<int(int step, const std::string& call)>;

  // Installs itself in the process's default file environment until destroyed.
  explicit FileCallSteps(Hook hook)
      : hook_(std::move(hook)), savedCalls_(FileCalls()), savedRead_(DefaultFileEnvironment().pread) {
    FileSystemCalls& calls = FileCalls();
    calls.open = Wrap("open", savedCalls_.open, -1);
    calls.write = Wrap("write", savedCalls_.write, ssize_t{-1});
    calls.pwrite = Wrap("pwrite", savedCalls_.pwrite, ssize_t{-1});
    calls.ftruncate = Wrap("ftruncate", savedCalls_.ftruncate, -1);
    calls.rename = Wrap("rename", savedCalls_.rename, -1);
    calls.link = Wrap("link", savedCalls_.link, -1);
    calls.linkOpen = Wrap("linkOpen", savedCalls_.linkOpen, -1);
    calls.unlink = Wrap("unlink", savedCalls_.unlink, -1);
    calls.mkdir = Wrap("mkdir", savedCalls_.mkdir, -1);
    calls.fdatasync = Wrap("fdatasync", savedCalls_.fdatasync, -1);
    calls.fsync = Wrap("fsync", savedCalls_.fsync, -1);
    calls.fchmod = Wrap("fchmod", savedCalls_.fchmod, -1);
    calls.fchown = Wrap("fchown", savedCalls_.fchown, -1);
    std::function<ssize_t(int, void*, std::size_t, off_t)> read =
        savedRead_ ? savedRead_ : [](int fd, void* data, std::size_t count, off_t at) {
          return ::pread(fd, data, count, at);
        };
    DefaultFileEnvironment().pread = Wrap("pread", read, ssize_t{-1});
  }
  ~FileCallSteps() {
    FileCalls() = savedCalls_;
    DefaultFileEnvironment().pread = savedRead_;
  }
  FileCallSteps(const FileCallSteps&) = delete;
  FileCallSteps& operator=(const FileCallSteps&) = delete;

  int Steps() const { return steps_; }

 private:
  template <class Result, class... Args>
  std::function<Result(Args...)> Wrap(std::string name, std::function<Result(Args...)> call, Result failed) {
    return [this, name = std::move(name), call = std::move(call), failed](Args... args) {
      if (std::this_thread::get_id() == owner_) {
        const int error = hook_(++steps_, name);
        if (error != 0) {
          errno = error;
          return failed;
        }
      }
      return call(args...);
    };
  }

  Hook hook_;
  FileSystemCalls savedCalls_;
  std::function<ssize_t(int, void*, std::size_t, off_t)> savedRead_;
  std::thread::id owner_ = std::this_thread::get_id();
  int steps_ = 0;
};

}  // namespace korv::test
