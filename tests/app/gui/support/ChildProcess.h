#pragma once
// A program of the build started for a test, in a folder of the test's choosing, with extra
// environment; its standard output can be read line by line. Stopped with SIGTERM at the end.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace korv::test {

// A file's whole content (empty when it cannot be read): the files the program writes.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// SIGTERM to a child, then its exit status (-1 when it did not exit by itself).
inline int StopChild(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ChildProcess {
 public:
  ChildProcess(const std::string& program, std::vector<std::string> args, const std::string& folder = {},
               const std::vector<std::string>& extraEnvironment = {}) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env(extraEnvironment);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_ = out[0];
  }
  ~ChildProcess() {
    if (pid_ > 0) Stop();
    if (stdout_ >= 0) close(stdout_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // The next line of standard output, waiting at most the given time.
  std::string ReadLine(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    std::string line;
    char c = 0;
    pollfd pfd{stdout_, POLLIN, 0};
    while (poll(&pfd, 1, static_cast<int>(limit.count())) > 0 && read(stdout_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // Whether the child has ended by itself; Stop then gives its exit status.
  bool Exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return true;
  }

  // SIGTERM, then the exit status (-1 when it did not exit by itself). Never a signal to a child
  // that is gone or never started: kill(-1) would reach every process of the user.
  int Stop() {
    if (pid_ <= 0) return exitStatus_;
    exitStatus_ = StopChild(pid_);
    pid_ = -1;
    return exitStatus_;
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  int exitStatus_ = -1;
};

}  // namespace korv::test
