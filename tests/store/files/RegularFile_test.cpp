// Only regular files are opened, by every way the file layer has: whatever else anybody put under a
// file's name (a FIFO, a socket, a folder, a link to a FIFO or a device) is refused at once, never
// waited for, never retried, and logged once with what stands there; a link in the place of a file
// to be written is refused as before, and the file it points at keeps its bytes.
#include "store/files/RegularFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "store/files/OpenCFile.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/WholeFile.h"
#include "store/support/CountOf.h"
#include "store/support/PlantedEntries.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using namespace test;
using namespace FileMode;
namespace fs = std::filesystem;

// The process's error log and retry pauses, in a scratch folder, for the time of a test.
class LogWorld {
 public:
  LogWorld() : saved_(DefaultFileEnvironment()) {
    DefaultFileEnvironment().errorLogPath = dir / "FileErrors.txt";
    DefaultFileEnvironment().sleep = [this](std::chrono::milliseconds) { ++pauses; };
  }
  ~LogWorld() { DefaultFileEnvironment() = saved_; }
  LogWorld(const LogWorld&) = delete;
  LogWorld& operator=(const LogWorld&) = delete;

  std::string Log() const { return dir.Read("FileErrors.txt"); }

  ScratchFolder dir;
  int pauses = 0;

 private:
  FileEnvironment saved_;
};

struct OpenWay {
  const char* name;
  bool writes;
  bool logsLinks;  // tells of a link it refused (the file class does, the plain C open does not)
  std::function<bool(const std::string& path)> open;
};

void PrintTo(const OpenWay& w, std::ostream* os) { *os << w.name; }

bool OpenedBy(const std::string& path, unsigned flags, bool quick = false) {
  CSafeStdioFile file;
  return quick ? file.TryOpen(path, flags) : file.Open(path, flags);
}

const OpenWay kOpenWays[] = {
    {"RetryingRead", false, true, [](const std::string& p) { return OpenedBy(p, modeRead | shareDenyNone); }},
    {"QuickRead", false, true, [](const std::string& p) { return OpenedBy(p, modeRead | shareDenyNone, true); }},
    {"ReadWrite", true, true, [](const std::string& p) { return OpenedBy(p, modeReadWrite | shareExclusive); }},
    {"CreateForWriting", true, true,
     [](const std::string& p) { return OpenedBy(p, modeCreate | modeWrite | shareDenyWrite | typeBinary); }},
    {"WholeFilePlain", false, false, [](const std::string& p) { return ReadWholeFilePlain(p).Ok(); }},
    {"CFileRead", false, false, [](const std::string& p) { return OpenCFile(p, "rb") != nullptr; }},
    {"CFileWrite", true, false, [](const std::string& p) { return OpenCFile(p, "wb") != nullptr; }},
};

using PlantedOpenCase = std::tuple<PlantedEntryCase, OpenWay>;

class PlantedOpenTest : public ::testing::TestWithParam<PlantedOpenCase> {};

TEST_P(PlantedOpenTest, EndsAtOnceRefusedAndToldOnce) {
  const auto& [entry, way] = GetParam();
  LogWorld world;
  const std::string path = world.dir / "molvey.cfg";
  const std::string aside = world.dir / "aside";
  entry.plant(path, aside);
  const bool link = entry.type == fs::file_type::symlink;
  const bool opens = entry.found == nullptr && !way.writes;  // a read follows a link to a file
  bool first = true;
  bool second = true;
  ASSERT_TRUE(EndsWithinAMinute(
      [&] {
        first = way.open(path);
        second = way.open(path);
      },
      {path, aside}))
      << way.name << " waited on the " << entry.name;
  EXPECT_EQ(first, opens);
  EXPECT_EQ(second, opens);
  EXPECT_EQ(world.pauses, 0) << "what stands there stays: never retried";
  const std::string log = world.Log();
  if (link && way.writes) {
    if (way.logsLinks) {
      EXPECT_GE(CountOf(log, path + ": a symbolic link stands in the file's place"), 1) << log;
    }
  } else if (!opens) {
    EXPECT_EQ(CountOf(log, path + ": " + entry.found + " stands in the file's place, not a regular file"), 1) << log;
  }
  if (fs::is_regular_file(aside)) {
    EXPECT_EQ(world.dir.Read("aside"), "kept");
  }
  EXPECT_EQ(fs::symlink_status(path).type(), entry.type) << "left as it is";
}

INSTANTIATE_TEST_SUITE_P(Entries, PlantedOpenTest,
                         ::testing::Combine(::testing::ValuesIn(kPlantedEntries), ::testing::ValuesIn(kOpenWays)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A refusal is told again once something else stood there in between: a regular file that was
// opened, or another kind of entry.
TEST(RegularFile, ARefusalIsToldAgainAfterTheNameHeldSomethingElse) {
  LogWorld world;
  const std::string path = world.dir / "alarm.occ";
  const std::string fifo = path + ": a FIFO stands";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  EXPECT_FALSE(OpenedBy(path, modeRead | shareDenyNone, true));
  EXPECT_FALSE(OpenedBy(path, modeRead | shareDenyNone, true));
  EXPECT_EQ(CountOf(world.Log(), fifo), 1);
  fs::remove(path);
  world.dir.Write("alarm.occ", "records");
  EXPECT_TRUE(OpenedBy(path, modeRead | shareDenyNone, true));
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  EXPECT_FALSE(OpenedBy(path, modeReadWrite | shareExclusive, true));
  EXPECT_EQ(CountOf(world.Log(), fifo), 2) << world.Log();
  fs::remove(path);
  PlantSocket(path);
  EXPECT_FALSE(OpenedBy(path, modeRead | shareDenyNone, true));
  EXPECT_EQ(CountOf(world.Log(), path + ": a socket stands"), 1) << world.Log();
}

// A regular file opened without waiting is read and written as ever: in blocking mode.
TEST(RegularFile, ARegularFileIsOpenedInBlockingMode) {
  ScratchFolder dir;
  dir.Write("a.txt", "text");
  const RegularOpen opened = OpenRegularFile(dir / "a.txt", O_RDONLY);
  ASSERT_TRUE(opened.Opened());
  EXPECT_EQ(::fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(opened.fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(opened.fd);
  const RegularOpen missing = OpenRegularFile(dir / "b.txt", O_RDONLY);
  EXPECT_FALSE(missing.Opened());
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_EQ(missing.refused, 0u);
}

}  // namespace
}  // namespace korv
