// The simulator program end to end: started as a process, it plays a Hayes modem and a logger on
// a real pseudo-terminal while this test plays the receiving program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/linesim/PtyLine.h"

extern char** environ;

namespace korv::linesim {
namespace {

using namespace std::chrono;

class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), std::string(KORV_TEST_TOOLS_DIR) + "/linesim");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_ = out[0];
  }
  ~SimProcess() {
    if (pid_ > 0) Stop();
    if (stdout_ >= 0) close(stdout_);
  }
  // The first line of standard output, read within two seconds.
  std::string FirstLine() {
    std::string line;
    char c = 0;
    pollfd pfd{stdout_, POLLIN, 0};
    while (poll(&pfd, 1, 2000) > 0 && read(stdout_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  int Stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

// Reads from the line until `wanted` bytes came or the time is up.
std::string ReadBytes(int fd, std::size_t wanted, milliseconds limit) {
  std::string got;
  const auto end = steady_clock::now() + limit;
  while (got.size() < wanted && steady_clock::now() < end) {
    pollfd pfd{fd, POLLIN, 0};
    poll(&pfd, 1, 20);
    char buffer[256];
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, wanted - got.size()));
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

void Write(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(LineSimRun, HayesModemCallOnAPseudoTerminal) {
  char folder[] = "/tmp/linesimXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string reportPath = std::string(folder) + "/report.txt";
  std::string report;
  for (int i = 0; i < 20; ++i) report += "LINE " + std::to_string(i) + " OF THE REPORT\r\n";
  std::ofstream(reportPath, std::ios::binary) << report;

  SimProcess sim({"--device", "hayes", "--call", "ru", "--first-call", "0.5", "--handshake",
                  "200", "--report", reportPath});
  ASSERT_TRUE(sim.Started());
  const std::string device = sim.FirstLine();
  ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(MakeRaw(fd));

  // Set up as the receiver does (and shorten the guard time to 200 ms), then take the call.
  Write(fd, "ATE0V0S0=1S12=10\r");
  const std::string setup = "ATE0V0S0=1S12=10\r0\r";
  EXPECT_EQ(ReadBytes(fd, setup.size(), 2s), setup);
  EXPECT_EQ(ReadBytes(fd, 6, 3s), "2\r1\rRU");  // RING, CONNECT, the logger's announcement
  Write(fd, "U");
  EXPECT_EQ(ReadBytes(fd, report.size(), 5s), report);

  // Silence, the escape, silence: back in command mode; then the hang-up.
  EXPECT_EQ(ReadBytes(fd, 1, 300ms), "");
  Write(fd, "+++");
  EXPECT_EQ(ReadBytes(fd, 2, 1s), "0\r");
  Write(fd, "ATH0\r");
  EXPECT_EQ(ReadBytes(fd, 2, 1s), "0\r");

  close(fd);
  EXPECT_EQ(sim.Stop(), 0);
  std::remove(reportPath.c_str());
  rmdir(folder);
}

TEST(LineSimRun, HelpAndBadOptions) {
  SimProcess help({"--help"});
  EXPECT_EQ(help.FirstLine().rfind("linesim", 0), 0u);
  SimProcess bad({"--bogus"});
  EXPECT_EQ(bad.FirstLine(), "");
  EXPECT_EQ(bad.Stop(), 2);
}

}  // namespace
}  // namespace korv::linesim
