// The whole road from a finished capture file to the alarm stored in alarmin.adt, forwarded as a
// text file and written to the exchange file, in a world of `sites` sites each with one file
// rule, with `alarms` alarms already listed: the report is read, parsed, checked for duplicates,
// its note forced to disk, its site read from the database, the store record appended, the rule's
// file created and written and the exchange record written; then the timer second that forces
// those files and the journal's marks to disk. `per_second` alarms come in one second: a printed
// report for one, a capture of that many coded alarm lines for more. A second run does the same
// for stored SMS taken from msgstore.sms (each sender matched against every site) while the site
// database stays unchanged (the sender sites read once before the timing): the walk that enters
// them and the second after it. A third takes one message just after the suite's editor added a
// site whose phone is the sender's (the alarm must name it; max_ms is the slowest walk). A fourth
// (UsualSiteRoad) runs the capture's road for sites whose rule also sends an SMS and an e-mail to
// a mail server on 127.0.0.1 that takes each at once, beside the same road without the e-mail, the
// floor of its forced writes. Each road run reports forces_per_alarm, the forced writes (fdatasync and fsync, of files and
// folders) it asked for an alarm, bare_force_ms, a bare forced write timed after each of its
// iterations with the clock stopped, and over_its_forces, its time over that of its forced
// writes at that cost. Every iteration enters new alarms; writing the input is not timed.
// Baselines in the same run: AppendRecordBare (open the store, append 37 bytes, close),
// ForcedWriteBare (37 bytes added to a file and forced to disk), DecodeMessageBare (read
// msgstore.sms and decode its message) and NewFileBare (make, write and close a new file).
// Beside the stored SMS, a timer second's walk while another process holds the alarm store (its
// lock) with one message waiting: the first second of the outage, and every later one; the
// message is entered once the lock goes. The walk with the store free is the stored SMS run.
// Counts: KORV_BENCH_SITES and KORV_BENCH_ALARMS (comma-separated) replace the built-in pairs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/AlarmCore.h"
#include "app/core/AlarmPayload.h"
#include "store/files/ByteIO.h"
#include "store/text/LanguageTable.h"
#include "store/files/SafeStdioFile.h"
#include "store/exports/PhoneBook.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteRecord.h"
#include "tools/bench/BenchAlarmStore.h"
#include "tools/bench/BenchArgs.h"
#include "tools/bench/BenchMailSink.h"
#include "tools/bench/BenchSiteEditor.h"
#include "tools/bench/BenchSiteWorld.h"
#include "tools/bench/BenchTempFolder.h"

namespace {

using namespace korv;

constexpr int kPerGroup = 1000;

class NoWindow : public IAlarmWindow {
 public:
  void AddAlarmRow(const AlarmListNode&) override {}
  void UpdateAlarmRow(const AlarmListNode&) override {}
  void RemoveAlarmRow(const AlarmListNode&) override {}
  void SetUnacknowledgedCount(int) override {}
  void SetPortStatusText(int, const std::string&) override {}
};

// The forced writes the process asked for, through the file environment.
class ForceCount {
 public:
  ForceCount() : saved_(FileCalls()) {
    FileCalls().fdatasync = [this](int fd) {
      ++forces_;
      return saved_.fdatasync(fd);
    };
    FileCalls().fsync = [this](int fd) {
      ++forces_;
      return saved_.fsync(fd);
    };
  }
  ~ForceCount() { FileCalls() = saved_; }
  ForceCount(const ForceCount&) = delete;
  ForceCount& operator=(const ForceCount&) = delete;
  std::int64_t Forces() const { return forces_; }

 private:
  FileSystemCalls saved_;
  std::int64_t forces_ = 0;
};

struct World {
  bench::TempFolder scratch{"korv-intake-bench-"};  // removed with the world
  std::string folder = scratch.Path();
  std::string data = folder + "/DATA";
  AlarmCoreSettings settings;
  CLanguageTable texts;
  NoWindow window;
  std::unique_ptr<CAlarmCore> core;

  // A core as the program makes it at its start, with its alarm list.
  void NewCore() {
    core = std::make_unique<CAlarmCore>(settings, texts, window);
    core->GetAlarmList();
  }
};

// What rule 0 of every site does: write a long-text file; or, as a usual site's does, also send
// an SMS to the duty contact (a call request), with or without an e-mail to that contact.
enum class Rule { kFile, kUsualWithoutEmail, kUsual };

// The writer holds every record in memory: it runs in a child process.
void WriteSites(const std::string& data, int sites, Rule rule) {
  pid_t child = fork();
  if (child != 0) {
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    return;
  }
  SiteSettings s = bench::BenchSettings(data);
  CSiteDatabaseWriter writer(data, "loggerdb");
  auto rec = std::make_unique<SiteRecord>();
  for (int i = 0; i < sites; ++i) {
    const std::string id = bench::SiteIdOf(i, kPerGroup);
    SetSiteRecordDefaults(*rec, s);
    SetSiteId(*rec, id);
    SetSiteDescription(*rec, "Pressure reducing valve " + std::to_string(i));
    SetSitePhones(*rec, "07700" + std::to_string(100000 + i), "");
    for (int r = 0; r < kSiteForwardRules; ++r) {
      std::fill_n(rec->begin() + static_cast<std::ptrdiff_t>(SiteField::forwardRules + 24 * r), 24, 0);
    }
    (*rec)[SiteField::forwardRules + 6] = 1;  // rule 0 writes a long-text file
    (*rec)[SiteField::forwardRules + 0] = rule != Rule::kFile ? 1 : 0;  // an SMS to contact 0
    (*rec)[SiteField::forwardRules + 4] = rule == Rule::kUsual ? 1 : 0;  // an e-mail to that contact
    SiteEntryOptions options;
    options.dataFileNumber = i / 1000;
    writer.Add(id, *rec, options);
  }
  writer.Write();
  _exit(0);
}

// mailPort: the mail server of the rules' e-mails.
std::unique_ptr<World> MakeWorld(int sites, Rule rule = Rule::kFile, int mailPort = 0) {
  auto w = std::make_unique<World>();
  std::filesystem::create_directories(w->data + "/allusers");
  DefaultFileEnvironment().errorLogPath = w->folder + "/FileErrors.txt";  // an outage's line
  WriteSites(w->data, sites, rule);
  WritePhoneBook(w->data, {{"07700111222", "Duty", "duty@example.test"}});
  w->texts.Resize(1100);
  AlarmCoreSettings& s = w->settings;
  s.list.dataFolder = w->data;
  s.list.now = [] { return std::int64_t{1700000000}; };
  s.list.lostRequestLog = [](const std::string&) {};
  s.sites = bench::BenchSettings(w->data);
  s.idRules = StandardReportIdRules(4, 3);
  s.forward.dataFolder = w->data;
  s.forward.folders = {w->data + "/ASCII", w->data + "/CODE", w->data + "/SLA"};
  s.forward.version = "V4.84";
  s.forward.mail.host = "127.0.0.1";
  s.forward.mail.port = mailPort;
  s.forward.mail.fromAddress = "korvane@example.test";
  s.forward.mailErrorPath = w->folder + "/emailerror.xml";
  s.pendingFolder = w->folder;
  w->NewCore();
  return w;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A store of count alarms of an earlier year, all listed by a load of the last ten years.
void ListAlarms(World& w, int count, int sites) {
  bench::WriteBenchAlarmStore(w.data + "/alarmin.adt", {count, sites, kPerGroup, 18, false});
  auto list = w.core->NewAlarmList();
  list->Load(true, true, 86400LL * 365 * 10, 1700006400);
  w.core->SetAlarmList(std::move(list));
}

// Alarm i: site i modulo the sites, alarm time moving a minute an alarm.
std::string Report(long i, int sites) {
  const std::string id = bench::SiteIdOf(static_cast<int>(i % sites), kPerGroup);
  char time[8];
  std::snprintf(time, sizeof time, "%02ld:%02ld", (i / 60) % 24, i % 60);
  char date[12];
  std::snprintf(date, sizeof date, "%02ld/03/19", 1 + (i / 1440) % 28);
  return std::string("CONNECT 9600\r\nZNK1 ALARM REPORT 23:59    ") + date + "\r\nDUAL IDENT =" + id +
         ",X\r\nALARM = " + time + "\r\n1 LOWER ALARM\r\nNO CARRIER\r\n";
}

// The coded payload of alarm i (site i modulo the sites, time as in Report), in double quotes.
std::string Payload(long i, int sites) {
  std::vector<std::uint8_t> payload(19, 0);
  const std::string id = bench::SiteIdOf(static_cast<int>(i % sites), kPerGroup);
  std::copy(id.begin(), id.end(), payload.begin() + 1);
  payload[8] = 1;
  payload[9] = 4;
  payload[10] = static_cast<std::uint8_t>(i % 60);
  payload[11] = static_cast<std::uint8_t>((i / 60) % 24);
  payload[12] = static_cast<std::uint8_t>(1 + (i / 1440) % 28);
  payload[13] = 3;
  payload[14] = 19;
  std::string text = "\"";
  char pair[3];
  for (std::uint8_t b : payload) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text + "\"";
}

// A capture of alarms first to first + count - 1, each on a coded alarm line.
std::string AlarmLines(long first, long count, int sites) {
  std::string text = "CONNECT 9600\r\n";
  for (long i = first; i < first + count; ++i) text += "ALARM " + Payload(i, sites) + "\r\n";
  return text + "NO CARRIER\r\n";
}

// One 220-byte message record of msgstore.sms, with its 6-byte header.
std::string Message(long i, int sites, const std::string& sender) {
  char time[16];
  std::snprintf(time, sizeof time, "%02ld:%02ld ", (i / 60) % 24, i % 60);
  const std::string text = time + Payload(i, sites);
  std::vector<std::uint8_t> file(6 + 220, 0);
  WriteU32(file, 2, 220);
  std::copy(sender.begin(), sender.end(), file.begin() + 6 + 23);
  WriteI16(file, 6 + 55, static_cast<std::int16_t>(text.size()));
  std::copy(text.begin(), text.end(), file.begin() + 6 + 59);
  return std::string(file.begin(), file.end());
}

// A message whose sender matches no site.
std::string Message(long i, int sites) { return Message(i, sites, "0" + std::to_string(9000000 + i)); }

// Messages first to first + count - 1, each from a sender that matches no site.
std::string Messages(long first, long count, int sites) {
  std::string file;
  for (long i = first; i < first + count; ++i) file += Message(i, sites);
  return file;
}

// One record added to a file and forced to disk (fdatasync): what one forced write costs the
// file system at that moment.
class BareForcedWrite {
 public:
  explicit BareForcedWrite(const std::string& folder)
      : fd_(::open((folder + "/forced.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)) {}
  ~BareForcedWrite() { ::close(fd_); }
  BareForcedWrite(const BareForcedWrite&) = delete;
  BareForcedWrite& operator=(const BareForcedWrite&) = delete;
  void Write() {
    benchmark::DoNotOptimize(::pwrite(fd_, record_.data(), record_.size(), at_));
    at_ += static_cast<off_t>(record_.size());
    benchmark::DoNotOptimize(::fdatasync(fd_));
  }

 private:
  int fd_;
  AlarmStoreRecord record_{};
  off_t at_ = 0;
};

// The road beside its forced writes: after each iteration, with the benchmark's clock stopped, a
// bare forced write is timed, so that the road's time can be set against that of its forced
// writes at the same moment on a disk whose speed drifts (over_its_forces: the road's time over
// forces_per_alarm bare forced writes an alarm).
class RoadBesideForces {
 public:
  RoadBesideForces(benchmark::State& state, const std::string& folder) : state_(state), bare_(folder) {}
  template <typename Road>
  void Time(Road road) {
    const auto start = Clock::now();
    road();
    road_ += Clock::now() - start;
    state_.PauseTiming();
    const auto bareStart = Clock::now();
    bare_.Write();
    bareTime_ += Clock::now() - bareStart;
    ++iterations_;
    state_.ResumeTiming();
  }
  void Report(long alarms) {
    if (alarms <= 0 || iterations_ == 0) return;
    const double forcesPerAlarm = static_cast<double>(count_.Forces()) / static_cast<double>(alarms);
    const double bareMs = std::chrono::duration<double, std::milli>(bareTime_).count() / static_cast<double>(iterations_);
    const double roadMsPerAlarm = std::chrono::duration<double, std::milli>(road_).count() / static_cast<double>(alarms);
    state_.counters["forces_per_alarm"] = forcesPerAlarm;
    state_.counters["bare_force_ms"] = bareMs;
    state_.counters["over_its_forces"] = roadMsPerAlarm / (forcesPerAlarm * bareMs);
  }

 private:
  using Clock = std::chrono::steady_clock;
  benchmark::State& state_;
  BareForcedWrite bare_;
  ForceCount count_;  // from here on: the road's forces alone
  Clock::duration road_{};
  Clock::duration bareTime_{};
  long iterations_ = 0;
};

// Each iteration is one timer second's alarms and the second after it, which forces their steps
// and marks (as the program does once a second for all of that second's alarms); with mail, the
// e-mails the alarms sent are taken by the server in between (the mail thread marks each in the
// journal once the server took it, and the second forces the marks). Answers the alarms entered.
long TimeCaptureSeconds(benchmark::State& state, World& w, int sites, long perSecond, bool mail) {
  const std::string capture = w.folder + "/coma0000.tmp";
  long i = 0;
  RoadBesideForces times(state, w.folder);
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(capture, perSecond == 1 ? Report(i, sites) : AlarmLines(i, perSecond, sites));
    i += perSecond;
    state.ResumeTiming();
    times.Time([&] {
      benchmark::DoNotOptimize(perSecond == 1 ? w.core->ParseReport(0, capture) : w.core->ParseAlarmLines(0, capture));
      if (mail) w.core->MailOutbox().WaitIdle(std::chrono::minutes(1));
      benchmark::DoNotOptimize(w.core->WalkMessageStore());
    });
  }
  times.Report(i);
  return i;
}

void CheckAllEntered(benchmark::State& state, World& w, long listed, long entered) {
  if (w.core->GetAlarmList().GetCount() != listed + entered) state.SkipWithError("an alarm was not entered");
  if (w.core->Journal().Count() != 0) state.SkipWithError("a step was left");
}

void BM_CaptureRoad(benchmark::State& state) {
  const int sites = static_cast<int>(state.range(0));
  const int listed = static_cast<int>(state.range(1));
  auto w = MakeWorld(sites);
  ListAlarms(*w, listed, sites);
  CheckAllEntered(state, *w, listed, TimeCaptureSeconds(state, *w, sites, state.range(2), false));
}

// The road of a usual site's alarms, 1, 10 or 100 in a second: each forwarded as an SMS (a call
// request), an e-mail and a long-text file, and written to the exchange file. Beside it, with
// email 0, the same road without the e-mail: the floor of what the road must force
// (forces_per_alarm of the two are to be the same).
void BM_UsualSiteRoad(benchmark::State& state) {
  const int sites = static_cast<int>(state.range(0));
  const int listed = static_cast<int>(state.range(1));
  const bool email = state.range(3) != 0;
  bench::MailSink sink;
  if (sink.Port() == 0) state.SkipWithError("no mail server on 127.0.0.1");
  auto w = MakeWorld(sites, email ? Rule::kUsual : Rule::kUsualWithoutEmail, sink.Port());
  ListAlarms(*w, listed, sites);
  const long entered = TimeCaptureSeconds(state, *w, sites, state.range(2), email);
  CheckAllEntered(state, *w, listed, entered);
  if (email && w->core->MailOutbox().Sent() != static_cast<std::size_t>(entered)) state.SkipWithError("an e-mail was not sent");
}

void BM_AppendRecordBare(benchmark::State& state) {
  const bench::TempFolder scratch("korv-intake-bench-");
  const std::string& folder = scratch.Path();
  const std::string path = folder + "/alarmin.adt";
  AlarmStoreRecord record{};
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    benchmark::DoNotOptimize(::write(fd, record.data(), record.size()));
    ::close(fd);
  }
}

// A world whose database has stood unchanged for a while (one written a moment ago counts as
// still changing: its times could stay the same for another change) and whose first message,
// message 0, has read the sender sites, as the program's first one does.
std::unique_ptr<World> WorldWithSendersRead(int sites) {
  auto w = MakeWorld(sites);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  WriteFile(w->data + "/msgstore.sms", Message(0, sites));
  w->core->WalkMessageStore();
  return w;
}

// Each iteration is the walk that enters a second's messages and the second after it.
void BM_StoredMessageRoad(benchmark::State& state) {
  const int sites = static_cast<int>(state.range(0));
  const long perSecond = state.range(2);
  auto w = WorldWithSendersRead(sites);
  w->core->WalkMessageStore();  // the first message's steps forced
  const std::string store = w->data + "/msgstore.sms";
  long i = 1;
  const int loads = w->core->SenderSites().Loads();
  RoadBesideForces times(state, w->folder);
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(store, Messages(i, perSecond, sites));
    i += perSecond;
    w->core->MessageStore().Force();
    state.ResumeTiming();
    times.Time([&] {
      benchmark::DoNotOptimize(w->core->WalkMessageStore());
      benchmark::DoNotOptimize(w->core->WalkMessageStore());
    });
  }
  times.Report(i - 1);
  if (w->core->GetAlarmList().GetCount() != i) state.SkipWithError("an alarm was not entered");
  if (w->core->Journal().Count() != 0) state.SkipWithError("a step was left");
  state.counters["site_list_loads"] = w->core->SenderSites().Loads() - loads;
}

// Each walk comes just after the suite's editor added a site to the last data file: the sender
// is the new site's, and the alarm must carry its id.
void BM_StoredMessageJustAfterASiteWasAdded(benchmark::State& state) {
  const int sites = static_cast<int>(state.range(0));
  auto w = WorldWithSendersRead(sites);
  const std::string store = w->data + "/msgstore.sms";
  long i = 1;
  double slowest = 0;
  bool named = true;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = "N" + std::to_string(100000 + i);
    const std::string phone = "0123" + std::to_string(4000000 + i);
    if (!bench::AddSiteAsTheEditorDoes(w->data, id, phone, (sites - 1) / kPerGroup, bench::BenchSettings(w->data))) {
      state.SkipWithError("the site could not be added");
    }
    WriteFile(store, Message(i++, sites, phone));
    w->core->MessageStore().Force();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(w->core->WalkMessageStore());
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    const AlarmListNode* last = w->core->GetAlarmList().NodeAt(w->core->GetAlarmList().GetCount() - 1);
    named = named && last && AlarmSiteId(last->alarm) == id;
  }
  if (!named) state.SkipWithError("an alarm did not name the site added just before");
  state.counters["max_ms"] = slowest;
}

void BM_DecodeMessageBare(benchmark::State& state) {
  const bench::TempFolder scratch("korv-intake-bench-");
  const std::string& folder = scratch.Path();
  const std::string store = folder + "/msgstore.sms";
  long i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(store, Message(i++, static_cast<int>(state.range(0))));
    state.ResumeTiming();
    std::vector<std::uint8_t> bytes(6 + kStoredMessageSize);
    int fd = ::open(store.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(::read(fd, bytes.data(), bytes.size()));
    ::close(fd);
    AlarmRecord alarm{};
    benchmark::DoNotOptimize(DecodeMessageRecord(ConstBytes(bytes).subspan(6), alarm));
  }
}

// What the forwarded alarm's text file costs the file system alone: a new file made in a folder
// that keeps every one made before, its text written, closed. On a file system that many
// programs fill and empty, finding a free inode for a new file can cost more than all else.
void BM_NewFileBare(benchmark::State& state) {
  const bench::TempFolder scratch("korv-intake-bench-");
  const std::string folder = scratch.Path() + "/ASCII";
  std::filesystem::create_directories(folder);
  const std::string text(124, 'x');
  long i = 0;
  for (auto _ : state) {
    const std::string path = folder + "/S000299-1-" + std::to_string(1000000 + i++) + ".txt";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(fd, text.data(), text.size()));
    ::close(fd);
  }
}

// What one forced write costs this file system: a record added to a file of the data folder's file
// system and forced to disk (fdatasync). A lone capture's road forces six: the journal's note on
// its way into the store, then its steps' group of the second (the forward file, the store
// record, the exchange record, the forward folder, and the journal's marks of the steps done).
// The alarms of one capture or walk share the note's force and the group's, but for the forward
// file of each.
void BM_ForcedWriteBare(benchmark::State& state) {
  const bench::TempFolder scratch("korv-intake-bench-");
  BareForcedWrite bare(scratch.Path());
  for (auto _ : state) bare.Write();
}

// Another process's hold on the alarm store: an exclusive lock through an open of its own.
class HeldStore {
 public:
  explicit HeldStore(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) Release();
  }
  ~HeldStore() { Release(); }
  HeldStore(const HeldStore&) = delete;
  HeldStore& operator=(const HeldStore&) = delete;
  bool Held() const { return fd_ >= 0; }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// One message waits in msgstore.sms while the store is held.
std::unique_ptr<HeldStore> HoldTheStoreWithAMessageWaiting(benchmark::State& state, World& w, int sites) {
  WriteFile(w.data + "/msgstore.sms", Message(0, sites));
  auto held = std::make_unique<HeldStore>(w.data + "/alarmin.adt");
  if (!held->Held()) state.SkipWithError("cannot hold the store");
  return held;
}

// After the timed seconds: the message waited, and the second after the lock goes enters it.
void CheckEnteredOnceFree(benchmark::State& state, World& w, HeldStore& held) {
  if (w.core->GetAlarmList().GetCount() != 0) state.SkipWithError("an alarm was entered while the store was held");
  held.Release();
  if (w.core->WalkMessageStore() != 1 || w.core->GetAlarmList().GetCount() != 1) {
    state.SkipWithError("the message was not entered once the store was free");
  }
}

// Every second of an outage after its first.
void BM_WalkSecondWhileTheStoreIsHeld(benchmark::State& state) {
  const int sites = static_cast<int>(state.range(0));
  auto w = MakeWorld(sites);
  auto held = HoldTheStoreWithAMessageWaiting(state, *w, sites);
  w->core->WalkMessageStore();  // the first second finds the store held
  for (auto _ : state) benchmark::DoNotOptimize(w->core->WalkMessageStore());
  CheckEnteredOnceFree(state, *w, *held);
}

// The first second of an outage: the quick try, and the outage logged once.
void BM_FirstWalkSecondWhileTheStoreIsHeld(benchmark::State& state) {
  const int sites = static_cast<int>(state.range(0));
  auto w = MakeWorld(sites);
  auto held = HoldTheStoreWithAMessageWaiting(state, *w, sites);
  for (auto _ : state) {
    state.PauseTiming();
    w->NewCore();
    state.ResumeTiming();
    benchmark::DoNotOptimize(w->core->WalkMessageStore());
  }
  CheckEnteredOnceFree(state, *w, *held);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (auto [sites, alarms] : bench::SiteAlarmPairs({{1000, 0}, {50000, 1000000}})) {
    benchmark::RegisterBenchmark("AppendRecordBare", BM_AppendRecordBare)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Iterations(2000)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ForcedWriteBare", BM_ForcedWriteBare)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Iterations(2000)->Unit(benchmark::kMicrosecond);
    for (std::int64_t perSecond : {1, 10, 100}) {
      benchmark::RegisterBenchmark("CaptureRoad", BM_CaptureRoad)
          ->Args({sites, alarms, perSecond})->ArgNames({"sites", "alarms", "per_second"})
          ->Iterations(std::max<std::int64_t>(50, 2000 / perSecond))->Unit(benchmark::kMicrosecond);
    }
    for (std::int64_t perSecond : {1, 10, 100}) {
      for (std::int64_t email : {1, 0}) {
        benchmark::RegisterBenchmark("UsualSiteRoad", BM_UsualSiteRoad)
            ->Args({sites, alarms, perSecond, email})->ArgNames({"sites", "alarms", "per_second", "email"})
            ->Iterations(std::max<std::int64_t>(20, 500 / perSecond))->Unit(benchmark::kMicrosecond);
      }
    }
  }
  for (auto [sites, alarms] : bench::SiteAlarmPairs({{1000, 0}, {50000, 0}})) {
    benchmark::RegisterBenchmark("DecodeMessageBare", BM_DecodeMessageBare)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Iterations(500)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("NewFileBare", BM_NewFileBare)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Iterations(500)->Unit(benchmark::kMicrosecond);
    for (std::int64_t perSecond : {1, 10, 100}) {
      benchmark::RegisterBenchmark("StoredMessageRoad", BM_StoredMessageRoad)
          ->Args({sites, alarms, perSecond})->ArgNames({"sites", "alarms", "per_second"})
          ->Iterations(std::max<std::int64_t>(20, 500 / perSecond))->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("StoredMessageJustAfterASiteWasAdded", BM_StoredMessageJustAfterASiteWasAdded)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Iterations(50)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstWalkSecondWhileTheStoreIsHeld", BM_FirstWalkSecondWhileTheStoreIsHeld)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Iterations(200)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("WalkSecondWhileTheStoreIsHeld", BM_WalkSecondWhileTheStoreIsHeld)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Iterations(2000)->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
