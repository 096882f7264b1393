// The site list of a 10,000-site logger database (one walk over the index and every data file)
// and 10,000 reads by id on one open database: with a pass over the index per read (the bare
// way), and with the index kept as a hash map (one look-up a read; the map is built once).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteList.h"
#include "store/sites/SiteRecord.h"
#include "tools/bench/BenchSiteWorld.h"

namespace {

using namespace korv;

constexpr int kSites = 10000;
constexpr int kSitesPerDataFile = 1000;

std::string SiteIdOf(int i) { return bench::SiteIdOf(i, 1000); }

// One database for the whole run, removed at exit.
const std::string& BenchFolder() {
  static const std::string folder = [] {
    static const bench::TempFolder run("korv-site-bench-");  // removed when the program ends
    return bench::MakeBenchSiteWorld(
        {(run.Path() + "/sites-").c_str(), kSites, 1000, kSitesPerDataFile, "Site number ", true});
  }();
  return folder;
}

void BM_LoadSiteList(benchmark::State& state) {
  SiteSettings s = bench::BenchSettings(BenchFolder());
  for (auto _ : state) {
    std::vector<SiteListNode> list = LoadSiteList(s);
    if (list.size() != kSites) state.SkipWithError("wrong site count");
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_LoadSiteList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ReadSitesById(benchmark::State& state, CSiteIndexMap* map) {
  SiteSettings s = bench::BenchSettings(BenchFolder());
  auto rec = std::make_unique<SiteRecord>();
  for (auto _ : state) {
    CSiteDatabase db(s);
    db.UseIndexMap(map);
    db.OpenLoggerDatabase(s.dataFolder, false);
    for (int i = 0; i < kSites; ++i) {
      if (db.ReadSite(SiteIdOf((i * 7919) % kSites), *rec) != 0) state.SkipWithError("site not found");
    }
    db.Close();
  }
}
void BM_ReadSiteById10000(benchmark::State& state) { ReadSitesById(state, nullptr); }
BENCHMARK(BM_ReadSiteById10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadSiteById10000IndexMap(benchmark::State& state) {
  CSiteIndexMap map;
  ReadSitesById(state, &map);
}
BENCHMARK(BM_ReadSiteById10000IndexMap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
