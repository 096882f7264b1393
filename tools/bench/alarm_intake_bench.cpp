// The time from a finished capture file to the alarm stored in alarmin.adt, forwarded as a text
// file and written to the exchange file, in a world of `sites` sites each with one file rule, with
// `alarms` alarms already listed: the report is read, parsed, checked for duplicates, its site
// read from the database, the rule's file created and written, the store record appended and the
// exchange record written. A second run does the same for one stored SMS taken from msgstore.sms
// (the sender matched against every site) while the site database stays unchanged (the sender
// sites read once before the timing), and a third just after the suite's editor added a site
// whose phone is the sender's (the alarm must name it; max_ms is the slowest walk). Every
// iteration enters a new alarm; writing the input is not timed. Baselines in the same run:
// AppendRecordBare (open the store, append 37 bytes, close), ForcedWriteBare (37 bytes added to
// a file and forced to disk, as the entry forces its journal note and its store record),
// DecodeMessageBare (read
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
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteRecord.h"
#include "tools/bench/BenchAlarmStore.h"
#include "tools/bench/BenchArgs.h"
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

// The writer holds every record in memory: it runs in a child process.
void WriteSites(const std::string& data, int sites) {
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
    SiteEntryOptions options;
    options.dataFileNumber = i / 1000;
    writer.Add(id, *rec, options);
  }
  writer.Write();
  _exit(0);
}

std::unique_ptr<World> MakeWorld(int sites) {
  auto w = std::make_unique<World>();
  std::filesystem::create_directories(w->data + "/allusers");
  DefaultFileEnvironment().errorLogPath = w->folder + "/FileErrors.txt";  // an outage's line
  WriteSites(w->data, sites);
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

// Iteration i: site i modulo the sites, alarm time moving a minute an iteration.
std::string Report(long i, int sites) {
  const std::string id = bench::SiteIdOf(static_cast<int>(i % sites), kPerGroup);
  char time[8];
  std::snprintf(time, sizeof time, "%02ld:%02ld", (i / 60) % 24, i % 60);
  char date[12];
  std::snprintf(date, sizeof date, "%02ld/03/19", 1 + (i / 1440) % 28);
  return std::string("CONNECT 9600\r\nZNK1 ALARM REPORT 23:59    ") + date + "\r\nDUAL IDENT =" + id +
         ",X\r\nALARM = " + time + "\r\n1 LOWER ALARM\r\nNO CARRIER\r\n";
}

std::string Message(long i, int sites, const std::string& sender) {
  std::vector<std::uint8_t> payload(19, 0);
  const std::string id = bench::SiteIdOf(static_cast<int>(i % sites), kPerGroup);
  std::copy(id.begin(), id.end(), payload.begin() + 1);
  payload[8] = 1;
  payload[9] = 4;
  payload[12] = static_cast<std::uint8_t>(1 + (i / 1440) % 28);
  payload[13] = 3;
  payload[14] = 19;
  std::string text = "00:00 \"";
  char pair[3];
  for (std::uint8_t b : payload) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  text += "\"";
  std::snprintf(text.data(), 6, "%02ld:%02ld", (i / 60) % 24, i % 60);
  text[5] = ' ';
  std::vector<std::uint8_t> file(6 + 220, 0);
  WriteU32(file, 2, 220);
  std::copy(sender.begin(), sender.end(), file.begin() + 6 + 23);
  WriteI16(file, 6 + 55, static_cast<std::int16_t>(text.size()));
  std::copy(text.begin(), text.end(), file.begin() + 6 + 59);
  return std::string(file.begin(), file.end());
}

// A message whose sender matches no site.
std::string Message(long i, int sites) { return Message(i, sites, "0" + std::to_string(9000000 + i)); }

void BM_CaptureFileToStoredForwardedExchanged(benchmark::State& state) {
  const int sites = static_cast<int>(state.range(0));
  const int listed = static_cast<int>(state.range(1));
  auto w = MakeWorld(sites);
  ListAlarms(*w, listed, sites);
  const std::string capture = w->folder + "/coma0000.tmp";
  long i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The timer second between two calls: the steps of the last alarm are forced to disk with
    // their marks, as the program does once a second for all of that second's alarms.
    w->core->WalkMessageStore();
    WriteFile(capture, Report(i++, sites));
    state.ResumeTiming();
    benchmark::DoNotOptimize(w->core->ParseReport(0, capture));
  }
  if (w->core->GetAlarmList().GetCount() != listed + i) state.SkipWithError("an alarm was not entered");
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

void BM_StoredMessageToStoredForwardedExchanged(benchmark::State& state) {
  const int sites = static_cast<int>(state.range(0));
  auto w = WorldWithSendersRead(sites);
  const std::string store = w->data + "/msgstore.sms";
  long i = 1;
  const int loads = w->core->SenderSites().Loads();
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(store, Message(i++, sites));
    w->core->MessageStore().Force();
    state.ResumeTiming();
    benchmark::DoNotOptimize(w->core->WalkMessageStore());
  }
  if (w->core->GetAlarmList().GetCount() != i) state.SkipWithError("an alarm was not entered");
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
// system and forced to disk (fdatasync), as the entry forces the journal's note and the store's
// record. The entry's aim: no more than its two forced writes beside its work without them.
void BM_ForcedWriteBare(benchmark::State& state) {
  const bench::TempFolder scratch("korv-intake-bench-");
  const std::string path = scratch.Path() + "/forced.bin";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  AlarmStoreRecord record{};
  off_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(::pwrite(fd, record.data(), record.size(), at));
    at += static_cast<off_t>(record.size());
    benchmark::DoNotOptimize(::fdatasync(fd));
  }
  ::close(fd);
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
    benchmark::RegisterBenchmark("CaptureFileToStoredForwardedExchanged", BM_CaptureFileToStoredForwardedExchanged)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Iterations(2000)->Unit(benchmark::kMicrosecond);
  }
  for (auto [sites, alarms] : bench::SiteAlarmPairs({{1000, 0}, {50000, 0}})) {
    benchmark::RegisterBenchmark("DecodeMessageBare", BM_DecodeMessageBare)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Iterations(500)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("NewFileBare", BM_NewFileBare)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Iterations(500)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("StoredMessageToStoredForwardedExchanged", BM_StoredMessageToStoredForwardedExchanged)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Iterations(500)->Unit(benchmark::kMicrosecond);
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
