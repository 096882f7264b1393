// The alarm grid over 100,000 and 1,000,000 listed alarms (1,000 sites; the sites come from a
// map in memory, so the figures are the grid's and the list's own): a reload beside the list's
// load alone, a sort by each kind of column beside a bare std::stable_sort of the same nodes,
// a new alarm at row 1 beside the same append without a grid, and the heap the grid adds beyond
// the list (mallinfo2) as a counter in bytes per alarm.
// Over a real logger database of 50,000 sites (1,000,000 alarms over them), unchanged since the
// program read it: the grid's reload (as an acknowledge, a delete or a new day makes it) beside
// the list's load alone with a warm site lookup. And the reload just after the suite's editor
// changed one listed site or added one, beside the same reload with the database unchanged: the
// reload is the one step of the GUI thread that a change of the database costs anything, so its
// slowest time is reported too.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/AlarmCore.h"
#include "app/gui/grid/AlarmIconList.h"
#include "app/gui/grid/AlarmSort.h"
#include "app/gui/grid/KorvaneView.h"
#include "store/text/LanguageTable.h"
#include "tools/bench/BenchAlarmStore.h"
#include "tools/bench/BenchSiteEditor.h"
#include "tools/bench/BenchSiteWorld.h"
#include "tools/bench/BenchTempFolder.h"

namespace {

using namespace korv;

constexpr int kSites = 1000;

std::string SiteId(int i) {
  char id[8];
  std::snprintf(id, sizeof id, "S%03dA%02d", i % 1000, i % 97);
  return id;
}

class MapSites : public IAlarmSiteLookup {
 public:
  SiteAnswer FindSite(std::string_view id, std::uint8_t channel, Bytes, AlarmSiteFacts& facts) override {
    facts.description = "Pressure reducing valve " + std::string(id);
    facts.channelName = "Channel " + std::to_string(channel);
    facts.loggerType = static_cast<std::uint8_t>(id.size() + channel);
    facts.hasForwardOffice = true;
    return SiteAnswer::kFound;
  }
};

QApplication& App() {
  static int argc = 1;
  static char name[] = "alarm_grid_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(argc, argv);
  return app;
}

std::string Folder(int count) {
  static const bench::TempFolder base("korv-grid-bench-");  // removed when the program ends
  const std::string folder = base.Path() + "/store" + std::to_string(count);
  if (std::filesystem::exists(folder + "/alarmin.adt")) return folder;
  std::filesystem::create_directories(folder);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kAlarmStoreRecordSize, 0);
  for (int i = 0; i < count; ++i) {
    AlarmFields f;
    f.siteId = SiteId(i % kSites);
    f.stamp = {static_cast<std::uint8_t>(i % 60), static_cast<std::uint8_t>(i / 60 % 60), 10,
               static_cast<std::uint8_t>(1 + i % 28), 11, 23};
    f.type = static_cast<std::uint8_t>(1 + i % 71);
    f.channel = static_cast<std::uint8_t>(i % 4);
    const AlarmRecord a = MakeAlarmRecord(f);
    std::copy(a.begin(), a.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i * kAlarmStoreRecordSize + 1));
  }
  std::ofstream(folder + "/alarmin.adt", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return folder;
}

class NoWindow : public IAlarmWindow {
 public:
  void AddAlarmRow(const AlarmListNode&) override {}
  void UpdateAlarmRow(const AlarmListNode&) override {}
  void RemoveAlarmRow(const AlarmListNode&) override {}
  void SetUnacknowledgedCount(int) override {}
  void SetPortStatusText(int, const std::string&) override {}
};

class Host : public IKorvaneViewHost {
 public:
  explicit Host(CAlarmCore& core) : core_(core) {}
  CAlarmCore& AlarmCore() override { return core_; }
  AlarmDisplaySettings DisplaySettings() const override { return {}; }
  std::int64_t Midnight() const override { return 0; }
  void PollStoreWatcher() override {}
  void UpdateAlarmCount() override {}
  void ShowStoreNotice(const QString&) override {}
  bool MayAcknowledgeAndDelete() const override { return true; }
  void ShowGraphDialog(const AlarmListNode*) override {}
  void OnAcknowledgeSelected() override {}

 private:
  CAlarmCore& core_;
};

AlarmCoreSettings CoreSettings(const std::string& dataFolder) {
  AlarmCoreSettings s;
  s.list.dataFolder = dataFolder;
  s.list.lostRequestLog = [](const std::string&) {};
  return s;
}

// One world per alarm count: the core over the store, and the view when asked for. The sites
// come from the map in memory unless the world is given the program's own lookup (no factory).
struct World {
  explicit World(int count) : World(CoreSettings(Folder(count)), [] { return std::make_unique<MapSites>(); }) {}
  World(const AlarmCoreSettings& s, CAlarmCore::SiteLookupFactory sites) {
    texts.Resize(1100);
    core = std::make_unique<CAlarmCore>(s, texts, window, std::move(sites));
    host = std::make_unique<Host>(*core);
  }
  void MakeView() {
    view = std::make_unique<CKorvaneView>(*host, texts, icons);
    view->resize(1000, 600);
  }
  QApplication& app = App();  // before the icons: pixmaps need the application
  CLanguageTable texts;
  NoWindow window;
  std::unique_ptr<CAlarmCore> core;
  std::unique_ptr<Host> host;
  CAlarmIconList icons;
  std::unique_ptr<CKorvaneView> view;
};

constexpr int kDatabaseSites = 50000;
constexpr int kDatabaseAlarms = 1000000;
constexpr int kDatabaseSitesPerFile = 1000;

std::string& DatabaseFolder() {
  static std::string folder;
  return folder;
}

// The program's own site lookup over a logger database of 50,000 sites, settled, and a store of a
// million alarms over them, shown once (the program's first fill reads the sites).
World& TheDatabaseWorld() {
  static World& world = [&]() -> World& {
    static const bench::TempFolder base("korv-grid-bench-");  // removed when the program ends
    const std::string data = bench::MakeBenchSiteWorld({(base.Path() + "/sites-").c_str(), kDatabaseSites, 1000,
                                                         kDatabaseSitesPerFile, "Pressure reducing valve number ", false});
    DatabaseFolder() = data;
    bench::WriteBenchAlarmStore(data + "/alarmin.adt", {kDatabaseAlarms, kDatabaseSites, 1000, 23, false});
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the database has settled
    AlarmCoreSettings s = CoreSettings(data);
    s.sites = bench::BenchSettings(data);
    static World made(s, {});
    made.MakeView();
    made.view->ReloadAlarms();
    return made;
  }();
  return world;
}

void BM_ListLoadWarmSiteLookup(benchmark::State& state) {
  World& w = TheDatabaseWorld();
  w.core->NewAlarmList()->Load(true, false, 0, 0);  // a first load after the view's fill is not yet warm
  for (auto _ : state) {
    auto list = w.core->NewAlarmList();
    list->Load(true, false, 0, 0);
    if (list->GetCount() != kDatabaseAlarms) state.SkipWithError("not every alarm was listed");
  }
}

// Each reload is timed just after a load of the list alone, as ListLoadWarmSiteLookup loads it: on
// a shared machine the two drift together, so the pair's ratio (reload_over_load) is steadier
// than the ratio of two benchmarks run one after the other.
void BM_GridReloadDatabaseUnchanged(benchmark::State& state) {
  World& w = TheDatabaseWorld();
  // Unchanged means settled too: for two seconds after an editor's change (the benchmarks before
  // make some) every load reads the changed data file's listed sites again.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  w.view->ReloadAlarms();  // measured warm, as the list's load beside it
  double loads = 0;
  double reloads = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    w.core->NewAlarmList()->Load(true, false, 0, 0);
    const auto loaded = std::chrono::steady_clock::now();
    w.view->ReloadAlarms();
    const auto reloaded = std::chrono::steady_clock::now();
    loads += std::chrono::duration<double, std::milli>(loaded - start).count();
    reloads += std::chrono::duration<double, std::milli>(reloaded - loaded).count();
    state.SetIterationTime(std::chrono::duration<double>(reloaded - loaded).count());
  }
  if (w.core->GetAlarmList().GetCount() != kDatabaseAlarms) state.SkipWithError("not every alarm was listed");
  state.counters["list_load_ms"] = loads / static_cast<double>(state.iterations());
  state.counters["reload_over_load"] = reloads / loads;
}

struct ChangedSite {
  std::string id;
  std::string description;  // what the grid must show of it after the reload
};

bool ListShows(World& w, const ChangedSite& site) {
  CAlarmList& list = w.core->GetAlarmList();
  for (int i = list.GetCount() - 1; i >= 0; --i) {
    const AlarmListNode* node = list.NodeAt(i);
    if (AlarmSiteId(node->alarm) == site.id) return node->SiteDescription() == site.description;
  }
  return false;
}

// Each iteration changes one site and times the reload that follows. The changes of one run go
// to one data file, as an editor working on a few sites makes them: a reload reads the sites of
// a data file changed within the last two seconds again (see SiteDatabaseLookup.h), so each
// reload reads that file's listed sites and takes every other site's answer as it stands.
template <typename Change>
void TimeReloadsAfterChanges(benchmark::State& state, Change change) {
  World& w = TheDatabaseWorld();
  double slowest = 0;
  bool shown = true;
  int i = 0;
  for (auto _ : state) {
    const ChangedSite site = change(i++);
    const auto start = std::chrono::steady_clock::now();
    w.view->ReloadAlarms();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    slowest = std::max(slowest, took.count() * 1000);
    shown = shown && ListShows(w, site);
  }
  if (!shown) state.SkipWithError("a reload did not show the site as the editor left it");
  state.counters["slowest_ms"] = slowest;
}

void BM_GridReloadAfterSiteChanged(benchmark::State& state) {
  TimeReloadsAfterChanges(state, [](int i) {
    constexpr int kDataFile = 7;
    const int number = kDataFile * kDatabaseSitesPerFile + i * 79 % kDatabaseSitesPerFile;
    ChangedSite site{bench::SiteIdOf(number, 1000), "Changed description " + std::to_string(i)};
    if (!bench::ChangeSiteAsTheEditorDoes(DatabaseFolder(), site.id, site.description)) site.id = "not changed";
    return site;
  });
}

// The new site's alarm joins the store as it would come in; the store is as it was afterwards.
void BM_GridReloadAfterSiteAdded(benchmark::State& state) {
  TheDatabaseWorld();
  const std::string store = DatabaseFolder() + "/alarmin.adt";
  const auto storeSize = std::filesystem::file_size(store);
  TimeReloadsAfterChanges(state, [&store](int i) {
    ChangedSite site{"N" + std::to_string(100000 + i), "Added site N" + std::to_string(100000 + i)};
    const int lastDataFile = (kDatabaseSites - 1) / kDatabaseSitesPerFile;
    if (!bench::AddSiteAsTheEditorDoes(DatabaseFolder(), site.id, "0123" + std::to_string(4000000 + i), lastDataFile,
                                       bench::BenchSettings(DatabaseFolder()))) {
      site.id = "not added";
    }
    AlarmFields f;
    f.siteId = site.id;
    f.stamp = {0, 0, 12, 30, 11, 23};
    f.type = 5;
    f.channel = 1;
    const AlarmRecord alarm = MakeAlarmRecord(f);
    std::vector<std::uint8_t> record(kAlarmStoreRecordSize, 0);
    std::copy(alarm.begin(), alarm.end(), record.begin() + 1);
    bench::AppendBytes(store, record);
    return site;
  });
  std::filesystem::resize_file(store, storeSize);
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_ListLoadAlone(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto list = w.core->NewAlarmList();
    list->Load(true, false, 0, 0);
    benchmark::DoNotOptimize(list->GetCount());
  }
}

void BM_GridReload(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  w.MakeView();
  for (auto _ : state) w.view->ReloadAlarms();
  // The heap the grid adds: a reload with the grid, against a load of the same list alone.
  w.view.reset();
  w.core->SetAlarmList(nullptr);
  const std::size_t before = HeapInUse();
  auto list = w.core->NewAlarmList();
  list->Load(true, false, 0, 0);
  const std::size_t listBytes = HeapInUse() - before;
  list.reset();
  const std::size_t beforeGrid = HeapInUse();
  w.MakeView();
  w.view->ReloadAlarms();
  const std::size_t withGrid = HeapInUse() - beforeGrid;
  state.counters["list_B_per_alarm"] = static_cast<double>(listBytes) / static_cast<double>(state.range(0));
  state.counters["grid_B_per_alarm"] =
      (static_cast<double>(withGrid) - static_cast<double>(listBytes)) / static_cast<double>(state.range(0));
}

void BM_GridSort(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  w.MakeView();
  w.view->ReloadAlarms();
  const unsigned column = static_cast<unsigned>(state.range(1));
  for (auto _ : state) w.view->SortByColumn(column, 1);
}

void BM_BareStableSort(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  CAlarmList& list = w.core->GetAlarmList();
  list.Load(true, false, 0, 0);
  std::vector<const AlarmListNode*> rows;
  for (int i = 0; i < list.GetCount(); ++i) rows.push_back(list.NodeAt(i));
  const AlarmCompare compare = AlarmColumnComparison(static_cast<int>(state.range(1)));
  bool ascending = true;
  for (auto _ : state) {
    ascending = !ascending;
    std::stable_sort(rows.begin(), rows.end(), [&](const AlarmListNode* a, const AlarmListNode* b) {
      const int r = compare(a, b, 1);
      return ascending ? r < 0 : r > 0;
    });
  }
}

AlarmRecord NewAlarm(int i) {
  AlarmFields f;
  f.siteId = SiteId(i % kSites);
  f.stamp = {static_cast<std::uint8_t>(i % 60), static_cast<std::uint8_t>(i / 60 % 60), 11, 30, 11, 23};
  f.type = 5;
  f.channel = 1;
  return MakeAlarmRecord(f);
}

// The new alarm's list and store entry with its row at the top of the grid.
void BM_NewAlarmRowWithGrid(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  w.MakeView();
  w.view->ReloadAlarms();
  std::array<std::uint8_t, 12476> site{};
  int i = 0;
  for (auto _ : state) {
    SiteAnswer known = SiteAnswer::kNotFound;
    w.core->GetAlarmList().Append(NewAlarm(i++), site, known);
  }
  std::filesystem::remove(Folder(static_cast<int>(state.range(0))) + "/alarmin.adt");
}

void BM_NewAlarmNoGrid(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  CAlarmList& list = w.core->GetAlarmList();
  list.Load(true, false, 0, 0);
  std::array<std::uint8_t, 12476> site{};
  int i = 0;
  for (auto _ : state) {
    SiteAnswer known = SiteAnswer::kNotFound;
    list.Append(NewAlarm(i++), site, known);
  }
  std::filesystem::remove(Folder(static_cast<int>(state.range(0))) + "/alarmin.adt");
}

BENCHMARK(BM_ListLoadWarmSiteLookup)->Name("ListLoadWarmSiteLookup/sites:50000/alarms:1000000")
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridReloadAfterSiteChanged)->Name("GridReloadAfterSiteChanged/sites:50000/alarms:1000000")
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_GridReloadAfterSiteAdded)->Name("GridReloadAfterSiteAdded/sites:50000/alarms:1000000")
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_GridReloadDatabaseUnchanged)->Name("GridReloadDatabaseUnchanged/sites:50000/alarms:1000000")
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ListLoadAlone)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridReload)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareStableSort)
    ->ArgsProduct({{100000, 1000000}, {1, 5, 6}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_GridSort)->ArgsProduct({{100000, 1000000}, {1, 5, 6}})->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_NewAlarmNoGrid)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_NewAlarmRowWithGrid)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
