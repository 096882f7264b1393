// The running program: `korvane` offscreen with N modem ports, each behind a line simulator on a
// pseudo-terminal. Once its port start-up has ended, the program's own CPU time is measured for
// 60 s of real time (KORV_BENCH_SECONDS shortens it); the baseline is the same program with no
// port. Then the logger of port 1 calls, and the time from the last byte of its report to the
// row in the window (the state dump the window writes each second) is measured.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/bench/BenchTempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int BenchSeconds() {
  const char* s = std::getenv("KORV_BENCH_SECONDS");
  const int n = s ? std::atoi(s) : 0;
  return n > 0 ? n : 60;
}

std::string BinFolder() { return fs::canonical("/proc/self/exe").parent_path().string(); }

pid_t Spawn(std::vector<std::string> args, const std::string& folder, const std::vector<std::string>& extraEnv,
            const std::string& stderrPath = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void StopAndWait(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// utime + stime of a process, in seconds.
double ProcessCpuSeconds(pid_t pid) {
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool WaitFor(const std::string& path, const std::string& text, std::chrono::seconds limit, Clock::time_point* seen) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (ReadText(path).find(text) != std::string::npos) {
      if (seen) *seen = Clock::now();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The simulator's trace time (seconds from its start) of the last byte sent to the program
// before the program's escape: the end of the logger's report.
double ReportEndInTrace(const std::string& trace) {
  std::istringstream lines(trace);
  std::string line;
  double lastToProgram = -1;
  bool answered = false;
  while (std::getline(lines, line)) {
    double t = 0;
    char direction[8] = {};
    if (std::sscanf(line.c_str(), "%lf %7s", &t, direction) != 2) continue;
    const bool toProgram = std::string(direction) == "to";
    if (!toProgram && line.find("program: U") != std::string::npos) answered = true;
    if (answered && toProgram) lastToProgram = t;
    if (answered && !toProgram && line.find("program: +") != std::string::npos) break;
  }
  return lastToProgram;
}

void ProgramListening(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  const std::string bin = BinFolder();
  const korv::bench::TempFolder scratch("korv-bench-");  // removed with the world when the run ends
  const std::string& folder = scratch.Path();
  std::vector<std::string> world = {bin + "/worldgen"};
  for (int p = 1; p <= ports; ++p) {
    world.insert(world.end(), {"-e", "port COM" + std::to_string(p) + " modem 9600 device " + folder + "/com" +
                                         std::to_string(p)});
  }
  world.push_back(folder);
  waitpid(Spawn(world, "", {}), nullptr, 0);
  std::ofstream(folder + "/report.txt", std::ios::binary)
      << "ZNK1 ALARM REPORT 14:30    05/03/19\r\nDUAL IDENT =AB12345,X\r\nALARM = 09:07\r\n1 LOWER ALARM\r\n";

  // Port 1's logger calls well after the measured minute; the others never call.
  const int callAfter = 45 + BenchSeconds() + 10;
  const Clock::time_point simStart = Clock::now();
  std::vector<pid_t> sims;
  for (int p = 1; p <= ports; ++p) {
    std::vector<std::string> args = {bin + "/linesim", "--device", "hayes", "--link", folder + "/com" + std::to_string(p),
                                     "--first-call", p == 1 ? std::to_string(callAfter) : "100000"};
    if (p == 1) args.insert(args.end(), {"--call", "ru", "--report", folder + "/report.txt", "--trace"});
    sims.push_back(Spawn(args, "", {}, p == 1 ? folder + "/trace.txt" : "/dev/null"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the links exist
  const std::string dump = folder + "/state.txt";
  const pid_t program = Spawn({bin + "/korvane"}, folder, {"QT_QPA_PLATFORM=offscreen", "KORVANE_STATE_DUMP=" + dump});

  double cpu = 0, wall = 0, latency = -1;
  for (auto _ : state) {
    if (!WaitFor(dump, "portStart=3", std::chrono::seconds(120), nullptr)) {
      state.SkipWithError("the port start-up did not end");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpuBefore = ProcessCpuSeconds(program);
    const Clock::time_point from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(BenchSeconds()));
    cpu = ProcessCpuSeconds(program) - cpuBefore;
    wall = std::chrono::duration<double>(Clock::now() - from).count();
    Clock::time_point row{};
    if (ports > 0 && WaitFor(dump, "rows=1\n", std::chrono::seconds(90), &row)) {
      const double end = ReportEndInTrace(ReadText(folder + "/trace.txt"));
      if (end >= 0) latency = std::chrono::duration<double>(row - simStart).count() - end;
    }
  }
  StopAndWait(program);
  for (pid_t s : sims) StopAndWait(s);
  state.counters["ports"] = ports;
  state.counters["wall_s"] = wall;
  state.counters["cpu_s"] = cpu;
  state.counters["cpu_pct_of_one_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
  if (ports > 0) state.counters["report_end_to_row_s"] = latency;
}

BENCHMARK(ProgramListening)->Arg(0)->Arg(32)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
