#pragma once
// A folder whose listing fails part-way, as on a share that drops while it is read: the folder
// holds more entries than one read of the system's listing returns, and once a listing of it has
// passed its first entry (the file layer's hook, see FolderEntries.h) every later folder read of
// the process fails with EIO (a seccomp filter on the getdents system calls). The filter cannot be
// taken back: the code under test runs in a child process (InChild).

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "store/files/SafeStdioFile.h"

namespace korv::test {

// Enough entries to need several reads of a listing (a read returns at most 32 KiB of them).
inline void FillFolder(const std::string& folder, int entries = 2000) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < entries; ++i) std::ofstream(folder + "/an-entry-with-a-longer-name-" + std::to_string(i));
}

// Exit statuses of a child besides the body's own (see InChild).
constexpr int kNoFilter = 90;
constexpr int kChildThrew = 91;
constexpr int kChildDied = 92;

// From now on every folder read of this process fails with EIO.
inline bool FailFolderReadsFromNow() {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  constexpr unsigned kArch = 0;  // a machine this filter does not know: the child ends with kNoFilter
#endif
  if (kArch == 0) return false;
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_getdents64, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Whether the folder reads of this process fail now.
inline bool FolderReadsFail() { return prctl(PR_GET_SECCOMP, 0, 0, 0, 0) == SECCOMP_MODE_FILTER; }

// The reads fail from the moment a listing of folder has passed its first entry.
inline void FailFolderReadsPartWayThrough(const std::string& folder) {
  const std::filesystem::path wanted = std::filesystem::path(folder).lexically_normal();
  DefaultFileEnvironment().folderEntryPassed = [wanted, failing = false](const std::string& listed) mutable {
    if (failing || std::filesystem::path(listed).lexically_normal() != wanted) return;
    failing = true;
    if (!FailFolderReadsFromNow()) _exit(kNoFilter);
  };
}

// Runs body in a child process: its answer as the exit status, kChildThrew when an exception left
// it, kChildDied when the child ended otherwise (a crash, an abort).
inline int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    int status = kChildThrew;
    try {
      status = body();
    } catch (...) {
    }
    _exit(status);  // no exit handlers: the leak check would list the folder too
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return kChildDied;
  return WIFEXITED(status) ? WEXITSTATUS(status) : kChildDied;
}

}  // namespace korv::test
