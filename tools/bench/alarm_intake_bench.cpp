// The time from a finished capture file to the alarm stored in alarmin.adt, forwarded as a text
// file and written to the exchange file, in a world of 1,000 sites each with one file rule: the
// report is read, parsed, checked for duplicates, its site read from the database, the rule's
// file created and written, the store record appended and the exchange record written. A second
// run does the same for a stored SMS taken from msgstore.sms (the sender matched over the whole
// site list). Every iteration enters a new alarm; writing the input is not timed.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/AlarmCore.h"
#include "store/files/ByteIO.h"
#include "store/text/LanguageTable.h"
#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteRecord.h"
#include "tools/bench/BenchSiteWorld.h"

namespace {

using namespace korv;

constexpr int kSites = 1000;
constexpr int kPerGroup = 100;

class NoWindow : public IAlarmWindow {
 public:
  void AddAlarmRow(const AlarmListNode&) override {}
  void UpdateAlarmRow(const AlarmListNode&) override {}
  void RemoveAlarmRow(const AlarmListNode&) override {}
  void SetUnacknowledgedCount(int) override {}
  void SetPortStatusText(int, const std::string&) override {}
};

struct World {
  std::string folder;
  std::string data;
  CLanguageTable texts;
  NoWindow window;
  std::unique_ptr<CAlarmCore> core;
};

void WriteSites(const std::string& data) {
  SiteSettings s = bench::BenchSettings(data);
  CSiteDatabaseWriter writer(data, "loggerdb");
  auto rec = std::make_unique<SiteRecord>();
  for (int i = 0; i < kSites; ++i) {
    const std::string id = bench::SiteIdOf(i, kPerGroup);
    SetSiteRecordDefaults(*rec, s);
    SetSiteId(*rec, id);
    SetSiteDescription(*rec, "Pressure reducing valve " + std::to_string(i));
    SetSitePhones(*rec, "07700" + std::to_string(100000 + i), "");
    for (int r = 0; r < kSiteForwardRules; ++r) {
      std::fill_n(rec->begin() + static_cast<std::ptrdiff_t>(SiteField::forwardRules + 24 * r), 24, 0);
    }
    (*rec)[SiteField::forwardRules + 6] = 1;  // rule 0 writes a long-text file
    writer.Add(id, *rec);
  }
  writer.Write();
}

std::unique_ptr<World> MakeWorld() {
  auto w = std::make_unique<World>();
  char tmpl[] = "/tmp/korv-intake-bench-XXXXXX";
  w->folder = mkdtemp(tmpl) ? tmpl : "/tmp";
  w->data = w->folder + "/DATA";
  std::filesystem::create_directories(w->data + "/allusers");
  WriteSites(w->data);
  w->texts.Resize(1100);
  AlarmCoreSettings s;
  s.list.dataFolder = w->data;
  s.list.now = [] { return std::int64_t{1700000000}; };
  s.list.lostRequestLog = [](const std::string&) {};
  s.sites = bench::BenchSettings(w->data);
  s.idRules = StandardReportIdRules(4, 3);
  s.forward.dataFolder = w->data;
  s.forward.folders = {w->data + "/ASCII", w->data + "/CODE", w->data + "/SLA"};
  s.forward.version = "V4.84";
  w->core = std::make_unique<CAlarmCore>(s, w->texts, w->window);
  return w;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Iteration i: site i modulo the sites, alarm time moving a minute an iteration.
std::string Report(long i) {
  const std::string id = bench::SiteIdOf(static_cast<int>(i % kSites), kPerGroup);
  char time[8];
  std::snprintf(time, sizeof time, "%02ld:%02ld", (i / 60) % 24, i % 60);
  char date[12];
  std::snprintf(date, sizeof date, "%02ld/03/19", 1 + (i / 1440) % 28);
  return std::string("CONNECT 9600\r\nZNK1 ALARM REPORT 23:59    ") + date + "\r\nDUAL IDENT =" + id +
         ",X\r\nALARM = " + time + "\r\n1 LOWER ALARM\r\nNO CARRIER\r\n";
}

std::string Message(long i) {
  std::vector<std::uint8_t> payload(19, 0);
  const std::string id = bench::SiteIdOf(static_cast<int>(i % kSites), kPerGroup);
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
  const std::string sender = "0" + std::to_string(9000000 + i);  // matches no site
  std::copy(sender.begin(), sender.end(), file.begin() + 6 + 23);
  WriteI16(file, 6 + 55, static_cast<std::int16_t>(text.size()));
  std::copy(text.begin(), text.end(), file.begin() + 6 + 59);
  return std::string(file.begin(), file.end());
}

void BM_CaptureFileToStoredForwardedExchanged(benchmark::State& state) {
  auto w = MakeWorld();
  const std::string capture = w->folder + "/coma0000.tmp";
  long i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(capture, Report(i++));
    state.ResumeTiming();
    benchmark::DoNotOptimize(w->core->ParseReport(0, capture));
  }
  if (w->core->GetAlarmList().GetCount() != i) state.SkipWithError("an alarm was not entered");
  std::filesystem::remove_all(w->folder);
}
BENCHMARK(BM_CaptureFileToStoredForwardedExchanged)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_StoredMessageToStoredForwardedExchanged(benchmark::State& state) {
  auto w = MakeWorld();
  const std::string store = w->data + "/msgstore.sms";
  long i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(store, Message(i++));
    w->core->MessageStore().Force();
    state.ResumeTiming();
    benchmark::DoNotOptimize(w->core->WalkMessageStore());
  }
  if (w->core->GetAlarmList().GetCount() != i) state.SkipWithError("an alarm was not entered");
  std::filesystem::remove_all(w->folder);
}
BENCHMARK(BM_StoredMessageToStoredForwardedExchanged)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
