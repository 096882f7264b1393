#pragma once
// A logger database for benchmarks: count sites with ids "Sggg sss", written once per run into a
// folder of the run's temporary folder, which is removed at exit.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteRecord.h"
#include "tools/bench/BenchTempFolder.h"

namespace korv::bench {

// Site i of a world whose site parts run to perGroup: "S" + group (3 digits) + site (3 digits).
inline std::string SiteIdOf(int i, int perGroup) {
  char id[16];
  std::snprintf(id, sizeof id, "S%03d%03d", (i / perGroup) % 1000, (i % perGroup) % 1000);
  return id;
}

inline SiteSettings BenchSettings(const std::string& folder) {
  SiteSettings s;
  s.dataFolder = folder;
  s.workingFolder = folder;
  s.text = [](int n) { return "Text " + std::to_string(n); };
  s.localSeconds = [] { return ProgramSeconds{1700000000}; };
  return s;
}

struct BenchWorldShape {
  const char* folderPrefix;     // of a new folder (see MakeTempFolder), e.g. "/tmp/korv-run/sites-"
  int sites;
  int perGroup;                 // sites per id group (see SiteIdOf)
  int sitesPerDataFile;         // 0: the writer's own choice
  const char* description;      // followed by the site number
  bool withPhones;
};

inline void WriteBenchSites(const std::string& made, const BenchWorldShape& shape) {
  SiteSettings s = BenchSettings(made);
  CSiteDatabaseWriter writer(made, "loggerdb");
  auto rec = std::make_unique<SiteRecord>();
  for (int i = 0; i < shape.sites; ++i) {
    std::string id = SiteIdOf(i, shape.perGroup);
    SetSiteRecordDefaults(*rec, s);
    SetSiteId(*rec, id);
    SetSiteDescription(*rec, shape.description + std::to_string(i));
    if (shape.withPhones) SetSitePhones(*rec, "07700" + std::to_string(100000 + i), "");
    SiteEntryOptions options;
    if (shape.sitesPerDataFile > 0) options.dataFileNumber = i / shape.sitesPerDataFile;
    writer.Add(id, *rec, options);
  }
  writer.Write();
}

// Writes the database once into a new folder and answers it; the caller removes it (a prefix
// inside a TempFolder). The writer holds every record in memory, so it runs in a child process:
// the benchmark's own memory figures never see it.
inline std::string MakeBenchSiteWorld(const BenchWorldShape& shape) {
  std::string made = MakeTempFolder(shape.folderPrefix);
  pid_t child = fork();
  if (child == 0) {
    WriteBenchSites(made, shape);
    _exit(0);
  }
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return made;
}

}  // namespace korv::bench
