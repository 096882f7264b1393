// The alarm store at scale, each beside a bare baseline in the same run:
// - LoadAlarmStore/sites/alarms: a list loaded from a store of `alarms` records over `sites`
//   sites of a logger database, every record listed, each load with a site lookup of its own (the
//   program's first load); LoadAlarmStoreSitesRead, each load with the lookup the loads before it
//   shared (a reload while the database stands, settled before the timing); baseline
//   ReadStoreIntoVector/alarms, one read of the file into a vector of the records in use.
// - ReadSiteRecordsAllCores/sites: every site's record planned, read, checked and taken apart as
//   a first load's read-ahead does, on the machine's cores, nothing kept: what a first load reads.
// - AcknowledgeWithSecondCopy/alarms: an acknowledge with the second data folder on; baseline
//   WriteRecordInPlace/alarms, one 37-byte write in place into the store.
// Counters: peak_MiB (how far the process's high-water mark rose above what it held before),
// heap_B_per_alarm (heap and large mappings the list or vector holds, per record), listed.
// Counts: KORV_BENCH_SITES and KORV_BENCH_ALARMS (comma-separated) replace the built-in pairs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/AlarmList.h"
#include "app/core/AlarmStoreFile.h"
#include "app/core/LargeMemory.h"
#include "app/core/SharedSiteLookup.h"
#include "app/core/SiteDatabaseLookup.h"
#include "app/core/SiteReadAhead.h"
#include "app/core/WorkCrew.h"
#include "store/exports/OfficeList.h"
#include "store/text/LanguageTable.h"
#include "tools/bench/BenchAlarmStore.h"
#include "tools/bench/BenchArgs.h"
#include "tools/bench/BenchMemory.h"
#include "tools/bench/BenchSiteWorld.h"

namespace {

using namespace korv;

constexpr int kPerGroup = 1000;
constexpr std::int64_t kMidnight = 1700006400;
constexpr std::int64_t kTenYears = 86400LL * 365 * 10;

// Every world of the run lies in one folder, removed with them when the program ends.
const std::string& RunFolder() {
  static const bench::TempFolder folder("korv-alarm-bench-");
  return folder.Path();
}

// One logger database per site count, written once per run.
const std::string& SitesFolder(int sites) {
  static std::map<int, std::string> folders;
  auto it = folders.find(sites);
  if (it == folders.end()) {
    std::string prefix = RunFolder() + "/sites" + std::to_string(sites) + "-";
    it = folders.emplace(sites, bench::MakeBenchSiteWorld({prefix.c_str(), sites, kPerGroup, 1000,
                                                            "Pressure reducing valve number ", false}))
             .first;
  }
  return it->second;
}

std::string WriteStore(const std::string& folder, int count, int sites) {
  std::filesystem::create_directories(folder);
  bench::WriteBenchAlarmStore(folder + "/alarmin.adt", {count, sites, kPerGroup, 23, true});
  return folder;
}

const std::string& StoreFolder(int count, int sites) {
  static std::map<std::pair<int, int>, std::string> folders;
  auto it = folders.find({count, sites});
  if (it == folders.end()) {
    std::string folder = RunFolder() + "/store" + std::to_string(count) + "-" + std::to_string(sites);
    it = folders.emplace(std::make_pair(count, sites), WriteStore(folder, count, sites)).first;
  }
  return it->second;
}

AlarmListSettings ListSettings(const std::string& folder) {
  AlarmListSettings s;
  s.dataFolder = folder;
  s.now = [] { return std::int64_t{1700000000}; };
  s.lostRequestLog = [](const std::string&) {};
  return s;
}

struct Memory {
  std::int64_t heapBefore = 0;
  double residentBefore = 0;
  void Start() {
    bench::ResetPeak();
    heapBefore = bench::HeapBytes() + static_cast<std::int64_t>(CLargeMemory::MappedBytes());
    residentBefore = bench::ResidentMiB();
  }
  void Report(benchmark::State& state, std::int64_t heapHeld, int records) const {
    state.counters["peak_MiB"] = bench::PeakMiB() - residentBefore;
    state.counters["heap_B_per_alarm"] = records ? static_cast<double>(heapHeld - heapBefore) / records : 0;
    state.counters["listed"] = records;
  }
};

// Loads of the store of state's counts, each with the site lookup lookup() gives; afterEach runs
// between loads with the clock stopped.
void TimeLoads(benchmark::State& state, const std::function<std::unique_ptr<IAlarmSiteLookup>()>& lookup,
               const std::function<void()>& afterEach = [] {}) {
  const int count = static_cast<int>(state.range(1));
  const std::string& folder = StoreFolder(count, static_cast<int>(state.range(0)));
  CLanguageTable texts;
  Memory memory;
  memory.Start();
  std::int64_t held = 0;
  int listed = 0;
  for (auto _ : state) {
    {
      CAlarmList list(ListSettings(folder), texts, lookup());
      list.Load(true, true, kTenYears, kMidnight);
      listed = list.GetCount();
      held = bench::HeapBytes() + static_cast<std::int64_t>(CLargeMemory::MappedBytes());
      benchmark::DoNotOptimize(list.First());
    }
    state.PauseTiming();
    afterEach();
    state.ResumeTiming();
  }
  if (listed != count) state.SkipWithError("not every alarm was listed");
  memory.Report(state, held, listed);
}

// The program keeps its lookup past the load (the grid's reloads share it): each load's lookup
// is dropped with the clock stopped, its list (like the baseline's vector) with the clock running.
void BM_LoadAlarmStore(benchmark::State& state) {
  const SiteSettings sites = bench::BenchSettings(SitesFolder(static_cast<int>(state.range(0))));
  std::shared_ptr<CSiteDatabaseLookup> kept;
  TimeLoads(
      state,
      [&] {
        kept = std::make_shared<CSiteDatabaseLookup>(sites);
        return std::make_unique<CSharedSiteLookup>(kept);
      },
      [&kept] { kept.reset(); });
}

void BM_LoadAlarmStoreSitesRead(benchmark::State& state) {
  const SiteSettings sites = bench::BenchSettings(SitesFolder(static_cast<int>(state.range(0))));
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the database has settled
  auto shared = std::make_shared<CSiteDatabaseLookup>(sites);
  CLanguageTable texts;
  CAlarmList(ListSettings(StoreFolder(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)))), texts,
             std::make_unique<CSharedSiteLookup>(shared))
      .Load(true, true, kTenYears, kMidnight);  // the first load reads the sites
  TimeLoads(state, [&shared] { return std::make_unique<CSharedSiteLookup>(shared); });
}

// The part of a first load that no keeping of answers can take off: every site's record planned
// on this thread and read, checked and taken apart on the machine's cores (at most eight), as the
// load's read-ahead does, with nothing kept.
void BM_ReadSiteRecordsAllCores(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const SiteSettings settings = bench::BenchSettings(SitesFolder(count));
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back(bench::SiteIdOf(i, kPerGroup));
  CWorkCrew crew(CWorkCrew::SizeFor(ids.size(), 1));
  COfficeList offices(settings.dataFolder);
  int found = 0;
  for (auto _ : state) {
    CSiteIndexMap map;
    CSiteDatabase database(settings);
    database.UseIndexMap(&map);
    database.OpenLoggerDatabase(settings.dataFolder, false);
    database.HoldFiles(true);
    std::vector<CSiteDatabase::PlannedRead> plans(ids.size());
    for (std::size_t n = 0; n < ids.size(); ++n) database.PlanRead(ids[n], plans[n]);
    const std::vector<PlannedSiteFacts> sites = ReadPlannedSites(database, plans, offices, settings, crew);
    found = static_cast<int>(
        std::count_if(sites.begin(), sites.end(), [](const PlannedSiteFacts& s) { return s.read == kSiteFound; }));
  }
  if (found != count) state.SkipWithError("not every site was read");
  state.counters["workers"] = crew.Size();
}

void BM_ReadStoreIntoVector(benchmark::State& state) {
  const int count = static_cast<int>(state.range(1));
  const std::string path = StoreFolder(count, static_cast<int>(state.range(0))) + "/alarmin.adt";
  Memory memory;
  memory.Start();
  std::int64_t held = 0;
  int listed = 0;
  for (auto _ : state) {
    std::vector<AlarmStoreRecord> records;
    {
      std::vector<std::uint8_t> image = ReadWholeAlarmStore(path);
      records.reserve(image.size() / kAlarmStoreRecordSize);
      for (std::size_t off = 0; off + kAlarmStoreRecordSize <= image.size(); off += kAlarmStoreRecordSize) {
        if (image[off] != 0) continue;
        AlarmStoreRecord& r = records.emplace_back();
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(off), kAlarmStoreRecordSize, r.begin());
      }
    }
    listed = static_cast<int>(records.size());
    held = bench::HeapBytes();
    benchmark::DoNotOptimize(records.data());
  }
  memory.Report(state, held, listed);
}

// ---- acknowledge with the second data folder --------------------------------------------------

void BM_AcknowledgeWithSecondCopy(benchmark::State& state) {
  const int count = static_cast<int>(state.range(1));
  const std::string folder = RunFolder() + "/ack" + std::to_string(count);
  WriteStore(folder, count, static_cast<int>(state.range(0)));
  AlarmListSettings settings = ListSettings(folder);
  settings.secondDataFolderOn = true;
  settings.secondDataFolder = folder + "/second";
  CLanguageTable texts;
  CAlarmList list(settings, texts, nullptr);
  list.Load(true, false, 0, kMidnight);  // the unacknowledged two thirds
  list.MirrorStoreFile();
  AlarmListNode* node = list.First();
  for (auto _ : state) {
    if (!node) {
      state.SkipWithError("ran out of unacknowledged alarms");
      break;
    }
    list.Acknowledge(*node);
    node = list.Next();
  }
  std::filesystem::remove_all(folder);
}

void BM_WriteRecordInPlace(benchmark::State& state) {
  const int count = static_cast<int>(state.range(1));
  const std::string folder = RunFolder() + "/write" + std::to_string(count);
  WriteStore(folder, count, static_cast<int>(state.range(0)));
  const std::string path = folder + "/alarmin.adt";
  std::int64_t offset = 0;
  AlarmStoreRecord record{};
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDWR);
    benchmark::DoNotOptimize(::pwrite(fd, record.data(), record.size(), offset));
    ::close(fd);
    offset = (offset + kAlarmStoreRecordSize) % (static_cast<std::int64_t>(count) * kAlarmStoreRecordSize);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (auto [sites, alarms] : bench::SiteAlarmPairs({{1000, 100000}, {1000, 1000000}, {10000, 1000000}, {50000, 1000000}})) {
    benchmark::RegisterBenchmark("ReadStoreIntoVector", BM_ReadStoreIntoVector)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("LoadAlarmStore", BM_LoadAlarmStore)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("LoadAlarmStoreSitesRead", BM_LoadAlarmStoreSitesRead)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("ReadSiteRecordsAllCores", BM_ReadSiteRecordsAllCores)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  for (auto [sites, alarms] : bench::SiteAlarmPairs({{1000, 1000000}})) {
    benchmark::RegisterBenchmark("WriteRecordInPlace", BM_WriteRecordInPlace)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Unit(benchmark::kMicrosecond)->Iterations(2000);
    benchmark::RegisterBenchmark("AcknowledgeWithSecondCopy", BM_AcknowledgeWithSecondCopy)
        ->Args({sites, alarms})->ArgNames({"sites", "alarms"})->Unit(benchmark::kMicrosecond)->Iterations(2000);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
