// The real program's start: a first argument that is not a file ends it with a message and a
// non-zero status; a logon given on the command line leaves no password in the process's
// argument memory, from before the program does any work; a start while a sibling holds the alarm
// store shows the window at once and waits for the store in it; and the demonstration
// (tools/demo.sh) takes a logger's call without a display.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/gui/support/ChildProcess.h"
#include "app/gui/support/WaitFor.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/support/HeldFile.h"
#include "store/support/ScratchFolder.h"

namespace korv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

void WriteDemoWorld(const ScratchFolder& dir) {
  ChildProcess worldgen(std::string(KORV_TEST_TOOLS_DIR) + "/worldgen", {"--demo", dir.Path()});
  ASSERT_TRUE(worldgen.Started());
  worldgen.ReadLine();
}

// Whether the process has ended (it stays a zombie until it is reaped).
bool Ended(pid_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
}

const std::string kProgram = std::string(KORV_TEST_TOOLS_DIR) + "/korvane";

TEST(StartProgram, AFirstArgumentThatIsNoFileEndsTheStart) {
  ScratchFolder dir;
  WriteDemoWorld(dir);
  ChildProcess korvane(kProgram, {"username=anna", "password=s3cret"}, dir.Path(), {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_TRUE(korvane.Started());
  ASSERT_TRUE(WaitFor([&] { return Ended(korvane.Pid()); }, seconds(60)));
  EXPECT_EQ(korvane.Stop(), 1);
}

TEST(StartProgram, ThePasswordLeavesTheArgumentMemoryAtOnce) {
  ScratchFolder dir;
  WriteDemoWorld(dir);
  const std::string state = dir / "state.txt";
  ChildProcess korvane(kProgram, {kProgram, "username=anna", "password=s3cret"}, dir.Path(),
                       {"QT_QPA_PLATFORM=offscreen", "KORVANE_STATE_DUMP=" + state});
  ASSERT_TRUE(korvane.Started());
  // The start has ended once the port start-up runs (the splash closes itself before).
  ASSERT_TRUE(WaitFor(
      [&] { return ReadText(state).find("portStart=0") == std::string::npos && fs::exists(state); }, seconds(60)));
  ASSERT_FALSE(Ended(korvane.Pid())) << "the program's own path first: the start goes on";
  const std::string cmdline = ReadText("/proc/" + std::to_string(korvane.Pid()) + "/cmdline");
  EXPECT_NE(cmdline.find("username=anna"), std::string::npos);
  EXPECT_NE(cmdline.find("password="), std::string::npos);
  EXPECT_EQ(cmdline.find("s3cret"), std::string::npos);
  EXPECT_EQ(korvane.Stop(), 0);
}

// The program started held back in a child process, so that a watcher can look at the child's
// /proc entry from before the program is in it: the child waits on a pipe, then runs it.
class HeldBackProgram {
 public:
  HeldBackProgram(const std::string& folder, std::vector<std::string> args, std::vector<std::string> env) {
    int go[2];
    if (pipe2(go, O_CLOEXEC) != 0) return;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      char c;
      if (read(go[0], &c, 1) == 1 && chdir(folder.c_str()) == 0) execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(go[0]);
    go_ = go[1];
  }
  ~HeldBackProgram() {
    if (go_ >= 0) close(go_);
    if (pid_ > 0) Stop();
  }
  pid_t Pid() const { return pid_; }
  void Release() {
    (void)!write(go_, "g", 1);
    close(go_);
    go_ = -1;
  }
  int Stop() {
    const int status = StopChild(pid_);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

// Opens and reads in a folder by one process. Another process that happens to look into the folder
// (a file indexer, a cleaner of temporary folders) is no sign of the program's work: where the
// system lets the test tell processes apart (fanotify, as root), only the program's own count;
// elsewhere any process's (inotify).
class FolderWatch {
 public:
  FolderWatch(const std::string& folder, pid_t program) : program_(program) {
    fd_ = fanotify_init(FAN_CLASS_NOTIF | FAN_NONBLOCK | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0 && fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN | FAN_ACCESS | FAN_EVENT_ON_CHILD | FAN_ONDIR,
                                  AT_FDCWD, folder.c_str()) == 0) {
      byProcess_ = true;
      return;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  // Whether the program touched the folder since the last look (every event is read).
  bool Touched() {
    alignas(fanotify_event_metadata) char events[4096];
    bool touched = false;
    for (ssize_t n; (n = read(fd_, events, sizeof events)) > 0;) {
      if (!byProcess_) {
        touched = true;
        continue;
      }
      const auto* event = reinterpret_cast<const fanotify_event_metadata*>(events);
      for (; FAN_EVENT_OK(event, n); event = FAN_EVENT_NEXT(event, n)) {
        if (event->fd >= 0) close(event->fd);
        touched = touched || event->pid == program_;
      }
    }
    return touched;
  }

 private:
  pid_t program_;
  int fd_ = -1;
  bool byProcess_ = false;
};

// What anybody on the machine reads as the process's arguments at this moment.
std::string CommandLineOf(pid_t pid) {
  char buffer[4096];
  const int fd = open(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Watched from the program's first instant, as any other user of the machine may watch it: the
// password is blanked before the program touches its working folder (its first work is to load
// the word files there), and it never shows again.
TEST(StartProgram, ThePasswordIsGoneBeforeTheProgramDoesAnyWork) {
  ScratchFolder dir;
  WriteDemoWorld(dir);
  ScratchFolder elsewhere;  // the watcher's own reads stay out of the watched folder
  const std::string state = elsewhere / "state.txt";
  HeldBackProgram korvane(dir.Path(), {kProgram, kProgram, "username=anna", "password=s3cret"},
                          {"QT_QPA_PLATFORM=offscreen", "KORVANE_STATE_DUMP=" + state});
  ASSERT_GT(korvane.Pid(), 0);
  FolderWatch watch(dir.Path(), korvane.Pid());
  ASSERT_TRUE(watch.Ok());
  struct stat st{};
  ASSERT_EQ(stat(("/proc/" + std::to_string(korvane.Pid()) + "/cmdline").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0444, 0444u) << "every user may read the arguments";

  korvane.Release();
  bool sawProgram = false;
  bool folderTouched = false;
  int passwordSeenAfterWork = 0;
  const auto end = steady_clock::now() + seconds(60);
  auto nextStateLook = steady_clock::now();
  for (;;) {
    // A touch read before the look at the arguments happened before it.
    if (watch.Touched()) folderTouched = true;
    const std::string cmdline = CommandLineOf(korvane.Pid());
    if (cmdline.find("username=anna") != std::string::npos) sawProgram = true;
    if (folderTouched && cmdline.find("s3cret") != std::string::npos) ++passwordSeenAfterWork;
    if (steady_clock::now() >= nextStateLook) {
      const std::string dump = ReadText(state);
      if (!dump.empty() && dump.find("portStart=0") == std::string::npos) break;
      ASSERT_LT(steady_clock::now(), end) << "the start did not end";
      nextStateLook = steady_clock::now() + milliseconds(200);
    }
  }
  EXPECT_TRUE(sawProgram) << "the watcher saw the program's own arguments";
  EXPECT_TRUE(folderTouched) << "the watcher saw the program at work in its folder";
  EXPECT_EQ(passwordSeenAfterWork, 0);
  const std::string cmdline = CommandLineOf(korvane.Pid());
  EXPECT_NE(cmdline.find("username=anna"), std::string::npos);
  EXPECT_NE(cmdline.find("password="), std::string::npos);
  EXPECT_EQ(cmdline.find("s3cret"), std::string::npos);
  EXPECT_EQ(korvane.Stop(), 0);
}

// A sibling holds the alarm store, with three unacknowledged alarms in it, as the program starts:
// the window comes up and its timer runs (it writes the state dump every second) with an empty
// grid that says it waits for the store, never one that passes for a store without alarms, and a
// count pane that says the store is not read yet; the grid fills once the hold ends.
TEST(StartProgram, AStoreHeldAtTheStartIsWaitedForInTheWindow) {
  ScratchFolder dir;
  WriteDemoWorld(dir);
  const std::string store = dir / "DATA/alarmin.adt";
  std::vector<std::uint8_t> records;
  for (std::uint8_t type : {1, 2, 3}) {
    const std::vector<std::uint8_t> r = StoreRecord(Alarm("NRTH001", {0, 10, 9, 14, 11, 23}, type, 0));
    records.insert(records.end(), r.begin(), r.end());
  }
  std::ofstream(store, std::ios::binary)
      .write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size()));
  auto held = std::make_unique<HeldFile>(store, HeldFile::Hold::kExclusive);
  ASSERT_TRUE(held->Ok());
  const std::string state = dir / "state.txt";
  ChildProcess korvane(kProgram, {}, dir.Path(), {"QT_QPA_PLATFORM=offscreen", "KORVANE_STATE_DUMP=" + state});
  ASSERT_TRUE(korvane.Started());
  const std::string waiting = "rows=0\ncount=not read\n";
  const std::string notice = "notice=Waiting for the alarm store, which another program is using (";
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string dump = ReadText(state);
        return dump.find(waiting) != std::string::npos && dump.find(notice) != std::string::npos;
      },
      seconds(60)))
      << ReadText(state);
  held.reset();
  EXPECT_TRUE(WaitFor([&] { return ReadText(state).find("rows=3\ncount=3\n") != std::string::npos; }, seconds(60)))
      << ReadText(state);
  EXPECT_NE(ReadText(state).find("notice=\n"), std::string::npos) << ReadText(state);
  EXPECT_EQ(korvane.Stop(), 0);
}

TEST(Demo, ALoggersCallArrivesWithoutADisplay) {
  ScratchFolder dir;
  const std::string work = dir / "demo";
  ChildProcess demo(std::string(KORV_SOURCE_DIR) + "/tools/demo.sh", {KORV_TEST_TOOLS_DIR, work}, dir.Path(),
                    {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_TRUE(demo.Started());
  const std::string store = work + "/DATA/alarmin.adt";
  EXPECT_TRUE(WaitFor(
      [&] {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(store, error);
        return (!error && size >= 37) || Ended(demo.Pid());
      },
      seconds(170)))
      << ReadText(work + "/linesim.err");
  const std::string record = ReadText(store);
  ASSERT_GE(record.size(), 37u);
  EXPECT_EQ(record.substr(1, 7), "NRTH001");
  EXPECT_TRUE(fs::is_symlink(work + "/com1"));
  EXPECT_EQ(demo.Stop(), 143) << "stopped by its signal";
  EXPECT_FALSE(fs::exists(work + "/com1")) << "the simulator has gone with the program";
}

}  // namespace
}  // namespace korv::test
