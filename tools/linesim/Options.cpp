/*
 * Turns the simulator's command-line arguments into an Options value. It uses two lookup tables:
 * flags that take no value, and options whose setter converts and checks the next argument.
 * ParseOptions walks the arguments once, tries the flag table before the value table, and stops at
 * the first unknown name, missing value or rejected value with a message in `error`. UsageText
 * holds the help text for the same option names.
 */
#include "tools/linesim/Options.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace korv::linesim {
namespace {

// Reads decimal seconds and rounds to whole milliseconds, e.g. "2.5" gives 2500 and "0.0004" gives
// 0. It rejects empty text, trailing characters, negatives and values above 1e7 seconds; the
// `!(value >= 0)` form also rejects NaN.
bool ToSeconds(const std::string& text, Millis& out) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(value >= 0) || value > 1e7) return false;
  out = static_cast<Millis>(std::llround(value * 1000.0));
  return true;
}

// Reads a base-10 whole number from 0 to 1e9; trailing text such as "12ms" fails, and `out` is
// left untouched on failure.
bool ToMillis(const std::string& text, Millis& out) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || value < 0 || value > 1000000000LL) return false;
  out = value;
  return true;
}

// Borrows ToMillis's digit and range checks, so every integer option takes 0 to 1e9, which fits
// each target type used below before the cast.
template <typename T>
bool ToInt(const std::string& text, T& out) {
  Millis value = 0;
  if (!ToMillis(text, value)) return false;
  out = static_cast<T>(value);
  return true;
}

// Needs an exact, case-sensitive match, so "Hayes" is refused; on a miss `out` keeps its default.
template <typename T>
bool FromName(const std::map<std::string, T>& names, const std::string& text, T& out) {
  const auto it = names.find(text);
  if (it == names.end()) return false;
  out = it->second;
  return true;
}

// The keys are the words that --device and --call accept; they must match the names in UsageText.
const std::map<std::string, DeviceKind> kDevices{
    {"hayes", DeviceKind::Hayes}, {"gsm", DeviceKind::Gsm}, {"pad", DeviceKind::Pad}, {"logger", DeviceKind::Logger}};
const std::map<std::string, CallMode> kCallModes{
    {"ru", CallMode::ReportU}, {"rs", CallMode::LinesS}, {"stars", CallMode::Stars}};

using Setter = std::function<bool(Options&, const std::string&)>;

// The function-local static builds the table once, on first use. Text setters store the value
// before checking it, so an empty --tty or --link is stored but still fails. --smsc accepts any
// text, the empty string included.
const std::map<std::string, Setter>& ValueOptions() {
  static const std::map<std::string, Setter> table{
      {"--device", [](Options& o, const std::string& v) { return FromName(kDevices, v, o.device); }},
      {"--tty", [](Options& o, const std::string& v) { o.tty = v; return !v.empty(); }},
      {"--link", [](Options& o, const std::string& v) { o.link = v; return !v.empty(); }},
      {"--call", [](Options& o, const std::string& v) { return FromName(kCallModes, v, o.mode); }},
      {"--report", [](Options& o, const std::string& v) { o.reportFile = v; return !v.empty(); }},
      {"--first-call", [](Options& o, const std::string& v) { return ToSeconds(v, o.firstCallMs); }},
      {"--every", [](Options& o, const std::string& v) { return ToSeconds(v, o.everyMs); }},
      {"--calls", [](Options& o, const std::string& v) { return ToInt(v, o.maxCalls); }},
      {"--rings", [](Options& o, const std::string& v) { return ToInt(v, o.answerRings); }},
      {"--ring-period", [](Options& o, const std::string& v) { return ToMillis(v, o.ringPeriodMs); }},
      {"--handshake", [](Options& o, const std::string& v) { return ToMillis(v, o.handshakeMs); }},
      {"--smsc", [](Options& o, const std::string& v) { o.smscNumber = v; return true; }},
      {"--slow", [](Options& o, const std::string& v) { return ToMillis(v, o.faults.replyDelayMs); }},
      {"--noise", [](Options& o, const std::string& v) { return ToMillis(v, o.noisePeriodMs); }},
      {"--noise-seed", [](Options& o, const std::string& v) { return ToInt(v, o.noiseSeed); }},
      {"--hangup-after", [](Options& o, const std::string& v) { return ToInt(v, o.hangUpAfterBytes); }},
      {"--quit-after", [](Options& o, const std::string& v) { return ToSeconds(v, o.quitAfterMs); }},
  };
  return table;
}

// Flags only set a field to true, so repeating one has no further effect.
const std::map<std::string, std::function<void(Options&)>>& FlagOptions() {
  static const std::map<std::string, std::function<void(Options&)>> table{
      {"--silent", [](Options& o) { o.faults.silent = true; }},
      {"--errors", [](Options& o) { o.faults.errorReplies = true; }},
      {"--hangup-early", [](Options& o) { o.hangUpEarly = true; }},
      {"--exit-when-done", [](Options& o) { o.exitWhenDone = true; }},
      {"--trace", [](Options& o) { o.trace = true; }},
      {"--help", [](Options& o) { o.help = true; }},
      {"-h", [](Options& o) { o.help = true; }},
  };
  return table;
}

}  // namespace

// A value option takes the next argument whatever it looks like, so "--tty --trace" sets tty to
// "--trace". A later occurrence overrides an earlier one. --help does not stop parsing, so a bad
// argument after it still gives an error. On an error the options filled in so far are discarded.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (const auto flag = FlagOptions().find(name); flag != FlagOptions().end()) {
      flag->second(options);
      continue;
    }
    const auto setter = ValueOptions().find(name);
    if (setter == ValueOptions().end()) {
      error = "unknown option " + name;
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    // The pre-increment uses up the value argument, so the loop resumes at the argument after it.
    if (!setter->second(options, args[++i])) {
      error = "bad value for " + name + ": " + args[i];
      return std::nullopt;
    }
  }
  return options;
}

// Returned as a raw string, so the layout below is printed exactly as written.
std::string UsageText() {
  return R"(linesim - plays the far side of a logger's serial line: modem, GSM modem or PAD, with
a logger behind it that calls in and sends its report.

Usage: linesim [options]
The first line written to standard output is the device the program under test should open.

Line and equipment:
  --device hayes|gsm|pad|logger
                           equipment at the far end (default hayes); logger: a logger wired
                           straight to the line that answers the data protocols
  --tty PATH               use this terminal device instead of a new pseudo-terminal
  --link PATH              also make PATH a symbolic link to the device (replaces a link only)
  --rings N                factory S0: rings before answering by itself
                           (default 0 for hayes, 1 for gsm: the receiver sets it with ATS0=1)
  --ring-period MS         time between two RINGs (default 6000)
  --handshake MS           time from answering to CONNECT or COM (default 1000)
  --smsc NUMBER            service centre number that AT+CSCA? reports (gsm)

Logger:
  --call ru|rs|stars       announcement: "RU" (report), "RS" (alarm lines) or "*****"
  --report FILE            bytes to send once answered (default: a short sample report)
  --first-call SECONDS     first call after this long (default 2)
  --every SECONDS          call again this long after each call ended (default: once)
  --calls N                with --every: stop after N calls

Faults:
  --silent                 the equipment answers nothing (no echo, no result codes)
  --errors                 every command is refused (ERROR, or ERR on the PAD)
  --slow MS                replies come this much later
  --noise MS               a burst of random bytes this often (never R, U, S or *)
  --noise-seed N           seed of the noise (default 1)
  --hangup-early           the logger drops the line halfway through its report
  --hangup-after BYTES     the logger drops the line after this many report bytes

Running:
  --trace                  show every byte each way on standard error, stamped with the
                           seconds since the start at which it crossed the line
  --quit-after SECONDS     stop after this long
  --exit-when-done         stop once the logger made its calls (and 3 s for the hang-up)
  --help                   this text
)";
}

}  // namespace korv::linesim
