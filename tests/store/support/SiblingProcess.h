#pragma once
// A sibling program of the suite in a process of its own (tagged_sibling.py), that opens, holds,
// writes and keeps open the tagged files a test's writers save: each command is one line, and
// Ask waits for its answer (a generous bound: a state, not a time, is awaited).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace korv::test {

class SiblingProcess {
 public:
  SiblingProcess() {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string python = "python3";
    std::string unbuffered = "-u";
    std::string script = std::string(KORV_SOURCE_DIR) + "/tests/store/support/tagged_sibling.py";
    std::vector<char*> argv = {python.data(), unbuffered.data(), script.data(), nullptr};
    if (posix_spawnp(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toSibling_ = in[1];
    fromSibling_ = out[0];
  }
  ~SiblingProcess() {
    if (toSibling_ >= 0) ::close(toSibling_);  // its input ends: it ends
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (fromSibling_ >= 0) ::close(fromSibling_);
  }
  SiblingProcess(const SiblingProcess&) = delete;
  SiblingProcess& operator=(const SiblingProcess&) = delete;

  bool Running() const { return pid_ > 0; }

  // Sends a command without waiting for its answer.
  bool Tell(const std::string& command) {
    const std::string line = command + "\n";
    return ::write(toSibling_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  // The answer to the last command told: "ok", "error ...", or "" when none came within a minute.
  std::string Answer() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      pollfd poll{fromSibling_, POLLIN, 0};
      if (::poll(&poll, 1, 1000) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(fromSibling_, buffer, sizeof buffer);
      if (n <= 0) return {};
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    return {};
  }
  std::string Ask(const std::string& command) { return Tell(command) ? Answer() : std::string(); }

 private:
  pid_t pid_ = -1;
  int toSibling_ = -1;
  int fromSibling_ = -1;
  std::string pending_;
};

}  // namespace korv::test
