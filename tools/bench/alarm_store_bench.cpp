// Loading the alarm store: 100,000 and 1,000,000 records spread over 1,000 sites of a logger
// database, every record listed (the unacknowledged and the period filter both on). Each load
// reports the peak resident size of the process (getrusage) as a counter in MiB. A third run
// loads 10,000 records with a fresh database read for every alarm, the cost a load without the
// per-load site cache would have.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/AlarmList.h"
#include "app/core/SiteDatabaseLookup.h"
#include "store/text/LanguageTable.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteRecord.h"
#include "tools/bench/BenchSiteWorld.h"

namespace {

using namespace korv;

constexpr int kSites = 1000;

std::string SiteIdOf(int i) { return bench::SiteIdOf(i, 100); }

const std::string& BenchFolder() {
  static const std::string folder = [] {
    std::string made = bench::MakeBenchSiteWorld(
        {"/tmp/korv-alarm-bench-", kSites, 100, 0, "Pressure reducing valve number ", false});
    std::atexit([] { std::filesystem::remove_all(BenchFolder()); });
    return made;
  }();
  return folder;
}

// A store of count records in arrival order, cycling over the sites, types and channels.
std::string WriteStore(int count) {
  std::string folder = BenchFolder() + "/store" + std::to_string(count);
  std::filesystem::create_directories(folder);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kAlarmStoreRecordSize, 0);
  for (int i = 0; i < count; ++i) {
    AlarmFields f;
    f.siteId = SiteIdOf(i % kSites);
    f.stamp = {static_cast<std::uint8_t>(i % 60), 0, 10, static_cast<std::uint8_t>(1 + i % 28), 11, 23};
    f.type = static_cast<std::uint8_t>(1 + i % 71);
    f.channel = static_cast<std::uint8_t>(i % 4);
    f.acknowledged = i % 3 == 0;
    AlarmRecord a = MakeAlarmRecord(f);
    std::copy(a.begin(), a.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i * kAlarmStoreRecordSize + 1));
  }
  std::ofstream(folder + "/alarmin.adt", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return folder;
}

// The database lookup without its per-load cache: one open and read per alarm.
class UncachedLookup : public IAlarmSiteLookup {
 public:
  explicit UncachedLookup(SiteSettings s) : inner_(std::move(s)) {}
  bool FindSite(std::string_view id, std::uint8_t channel, Bytes record, AlarmSiteFacts& facts) override {
    return inner_.FindSite(id, channel, record, facts);
  }

 private:
  CSiteDatabaseLookup inner_;
};

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void LoadStore(benchmark::State& state, bool cached) {
  const int count = static_cast<int>(state.range(0));
  const std::string folder = WriteStore(count);
  CLanguageTable texts;
  AlarmListSettings settings;
  settings.dataFolder = folder;
  SiteSettings sites = bench::BenchSettings(BenchFolder());
  int listed = 0;
  for (auto _ : state) {
    std::unique_ptr<IAlarmSiteLookup> lookup;
    if (cached) {
      lookup = std::make_unique<CSiteDatabaseLookup>(sites);
    } else {
      lookup = std::make_unique<UncachedLookup>(sites);
    }
    CAlarmList list(settings, texts, std::move(lookup));
    list.Load(true, true, 86400LL * 365 * 10, 1700006400);
    listed = list.GetCount();
    benchmark::DoNotOptimize(list.First());
  }
  state.counters["listed"] = listed;
  state.counters["peak_MiB"] = PeakMiB();
  std::filesystem::remove_all(folder);
}

void BM_LoadAlarmStore(benchmark::State& state) { LoadStore(state, true); }
void BM_LoadAlarmStoreUncached(benchmark::State& state) { LoadStore(state, false); }

BENCHMARK(BM_LoadAlarmStore)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadAlarmStoreUncached)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
