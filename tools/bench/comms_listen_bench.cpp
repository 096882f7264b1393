// CPU cost of idle ports: 32 engines listening on 32 pseudo-terminals, re-armed once a second
// as the main frame does, for 60 s of real time (KORV_BENCH_SECONDS shortens it). The figure is
// the CPU time of the whole process as a share of one core; it must stay under 1 %.
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "comms/SerialCommsWnd.h"

namespace {

using korv::CSerialCommsWnd;

// Adds user and system CPU time over all of the process's threads, seconds and microseconds summed
// apart: 1 s 600000 µs user with 0 s 500000 µs system gives 1 + 1.1 = 2.1 s.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int BenchSeconds() {
  const char* s = std::getenv("KORV_BENCH_SECONDS");
  // Unset, non-numeric, zero or negative gives the 60 s default; "10" gives 10.
  const int n = s ? std::atoi(s) : 0;
  return n > 0 ? n : 60;
}

struct Pty {
  int master = -1;
  std::string slavePath;
};

void ListeningEngines(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "comms_listen_bench";
  static char* argv[] = {name, nullptr};
  // The statics make one application for the whole process on the first call; argc and argv must
  // outlive it, so they are static too.
  static QCoreApplication app(argc, argv);
  const int ports = static_cast<int>(state.range(0));

  std::vector<Pty> ptys(static_cast<std::size_t>(ports));
  for (Pty& p : ptys) {
    char path[256];
    int slave = -1;
    if (openpty(&p.master, &slave, path, nullptr, nullptr) != 0) {
      state.SkipWithError("openpty failed");
      return;
    }
    ::close(slave);
    p.slavePath = path;
  }
  korv::CommsEnvironment env;
  // Com numbers count from 1, so com 1 maps to ptys[0].
  env.deviceForCom = [&ptys](int com) { return ptys[static_cast<std::size_t>(com - 1)].slavePath; };
  std::vector<std::unique_ptr<CSerialCommsWnd>> engines;
  for (int i = 0; i < ports; ++i) {
    engines.push_back(std::make_unique<CSerialCommsWnd>(i, 0, env));
    if (engines.back()->OpenPort(i, 9600, 0, 0, 1) != 0) {
      state.SkipWithError("a port did not open");
      return;
    }
  }
  QTimer rearm;  // the main frame's once-a-second polling
  QObject::connect(&rearm, &QTimer::timeout, [&] {
    for (auto& e : engines) {
      // Only idle engines are re-armed, so a listening one is left alone.
      if (e->IsIdle()) e->Listen(5);
    }
  });

  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    // Arming every engine first means the opening second before the timer fires is measured as
    // listening.
    for (auto& e : engines) e->Listen(5);
    rearm.start(1000);
    QEventLoop loop;
    QTimer::singleShot(BenchSeconds() * 1000, &loop, &QEventLoop::quit);
    QElapsedTimer elapsed;
    elapsed.start();
    const double cpuBefore = CpuSeconds();
    loop.exec();
    cpu = CpuSeconds() - cpuBefore;
    wall = static_cast<double>(elapsed.elapsed()) / 1000.0;
    rearm.stop();
  }
  state.counters["ports"] = ports;
  state.counters["wall_s"] = wall;
  state.counters["cpu_s"] = cpu;
  // Example: 0.3 s of CPU over 60 s of wall gives 0.5 %.
  state.counters["cpu_pct_of_one_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
  engines.clear();
  for (Pty& p : ptys) ::close(p.master);
}

BENCHMARK(ListeningEngines)->Arg(32)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
