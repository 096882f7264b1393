// linesim: a pseudo-terminal whose far side behaves like a modem, GSM modem or PAD with a logger
// behind it. See UsageText() or --help.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>

#include "tools/linesim/LineRunner.h"
#include "tools/linesim/NoiseSim.h"
#include "tools/linesim/Options.h"
#include "tools/linesim/PtyLine.h"
#include "tools/linesim/SimSetup.h"

namespace {

// Set by the signal handler and handed to the runner, which ends its loop once it becomes true.
std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

// Replaces PATH by a link to `target`, but never a real file that happens to be there.
bool MakeLink(const std::string& path, const std::string& target) {
  struct stat st{};
  if (lstat(path.c_str(), &st) == 0) {
    // An existing path is replaced only when it is itself a symbolic link; a regular file or
    // directory there makes the call fail and stays untouched.
    if (!S_ISLNK(st.st_mode) || unlink(path.c_str()) != 0) return false;
  }
  return symlink(target.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korv::linesim;
  std::string error;
  // Exit codes: 2 for bad options, 1 for a report, line or link that cannot be set up, otherwise
  // the runner's result.
  const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "linesim: " << error << " (see --help)\n";
    return 2;
  }
  if (options->help) {
    std::cout << UsageText();
    return 0;
  }
  std::string report = SampleReport();
  if (!options->reportFile.empty() && !ReadReportFile(options->reportFile, report)) {
    std::cerr << "linesim: cannot read " << options->reportFile << "\n";
    return 1;
  }
  // Without --tty a new pseudo-terminal is made and its slave path is what the program should
  // open; with --tty that device is used directly.
  auto line = options->tty.empty() ? PtyLine::OpenPseudoTerminal(error)
                                   : PtyLine::OpenDevice(options->tty, error);
  if (!line) {
    std::cerr << "linesim: " << error << "\n";
    return 1;
  }
  if (!options->link.empty() && !MakeLink(options->link, line->PeerPath())) {
    std::cerr << "linesim: cannot make the link " << options->link << "\n";
    return 1;
  }
  // endl flushes, so the peer path is on stdout before the run loop begins.
  std::cout << line->PeerPath() << std::endl;

  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  // Ignoring SIGPIPE turns a write to a closed peer into a failed write instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  // One start time is shared by the logger and the noise source, so their schedules count from the
  // same moment.
  const Millis start = SteadyMillis();
  auto device = MakeDevice(*options);
  LoggerSim logger(MakeLoggerSettings(*options, std::move(report)), start);
  std::unique_ptr<NoiseSim> noise;
  if (options->noisePeriodMs > 0) {
    noise = std::make_unique<NoiseSim>(options->noisePeriodMs, options->noiseSeed, start);
  }
  LineRunner runner(*line, *device, logger, noise.get(), SteadyMillis);
  if (options->trace) runner.SetTrace([](const std::string& text) { std::cerr << text << "\n"; });
  const int result = runner.Run(g_stop, RunLimits{options->quitAfterMs, options->exitWhenDone});
  // The handler only sets the flag, so the link is removed here after a stop by signal as well.
  if (!options->link.empty()) unlink(options->link.c_str());
  return result;
}
