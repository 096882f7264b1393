// Whatever anybody who can write to the data folder or the working folder puts under a name the
// alarm core opens (a FIFO, a socket, a folder, a link to a FIFO or to a device, a link to a file
// elsewhere where a file is written), the start, a capture, the timer seconds, a failed e-mail and
// the close all end, and the case is logged once with what stands there; a file a link points at
// keeps its bytes.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmWorld.h"
#include "store/exports/PhoneBook.h"
#include "store/support/ByteFiles.h"
#include "store/support/CountOf.h"
#include "store/support/PlantedEntries.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

struct CoreName {
  const char* name;
  const char* path;  // below the test's folder
  bool read;         // the core reads it (following a link), not only writes it
  bool linkTold;     // a link there is told (the second folder's copy replaces one with a file of its own)
};

void PrintTo(const CoreName& n, std::ostream* os) { *os << n.name; }

const CoreName kCoreNames[] = {
    {"Store", "DATA/alarmin.adt", true, true},
    {"SiteIndex", "DATA/loggerdb.idx", true, true},
    {"SiteData", "DATA/loggerdb.000", true, true},
    {"PhoneBook", "DATA/qzphoneb.ook", true, true},
    {"MessageStore", "DATA/msgstore.sms", false, true},
    {"ExchangeFile", "DATA/gisxport/alarm.occ", false, true},
    {"RequestFile", "DATA/allusers/remoterequest.001", false, true},
    {"StoreCopy", "MIRROR/alarmin.adt", false, false},
    {"MailErrorReport", "emailerror.xml", false, true},
};

using PlantedCase = std::tuple<CoreName, PlantedEntryCase>;

class PlantedSharedFileTest : public ::testing::TestWithParam<PlantedCase> {
 protected:
  void SetUp() override {
    // An SMS, an e-mail (to a server that is not there) and a long text file an alarm.
    world.AddSite("AB12345", "Reservoir inlet", "07700900123", {{true, 0, true, 0, true}});
    world.WriteSites();
    world.WriteContacts({{"07700111222", "Duty", "duty@example.test"}});
    WriteBytes(world.Data("msgstore.sms"),
               QueueFile({{0, MessageRecord("+440000000000",
                                            "10:05 " + PayloadText(PayloadBytes("AB12345", 1, 4, {5, 10, 1, 2, 24}, 0)))}}));
    settings = world.Settings();
    settings.list.secondDataFolderOn = true;
    fs::create_directories(world.dir / "MIRROR");
    fs::create_directories(world.Data("gisxport"));
  }
  std::string ErrorLog() const {
    const auto b = ReadBytes(world.dir / "FileErrors.txt");
    return std::string(b.begin(), b.end());
  }

  // The start, a logger's call, a few timer seconds, the e-mail's failure and the close.
  void RunTheCore() {
    FakeAlarmWindow window;
    auto core = std::make_unique<CAlarmCore>(settings, world.texts, window);
    LoadListAsAtStart(*core);
    const std::string line = "ALARM " + PayloadText(PayloadBytes("AB12345", 1, 4, {0, 10, 1, 2, 24}, 0));
    core->ParseAlarmLines(0, world.CaptureFile(CrLf({line})));
    for (int second = 0; second < 3; ++second) core->WalkMessageStore();
    core->MailOutbox().WaitIdle(std::chrono::seconds(30));
    core.reset();
  }

  AlarmWorld world;
  AlarmCoreSettings settings;
};

TEST_P(PlantedSharedFileTest, EverythingEndsAndTheCaseIsLoggedOnce) {
  const auto& [name, entry] = GetParam();
  const std::string path = world.dir / name.path;
  const std::string aside = world.dir / "aside";
  fs::remove(path);
  entry.plant(path, aside);
  ASSERT_TRUE(EndsWithinAMinute([&] { RunTheCore(); }, {path, aside}))
      << "the core waited on the " << entry.name << " at " << name.path;
  const std::string log = ErrorLog();
  const bool link = entry.type == fs::file_type::symlink;
  if (link && !name.read) {
    if (!name.linkTold) return;
    EXPECT_GE(CountOf(log, path + ": a symbolic link stands in the file's place"), 1) << log;
  } else if (entry.found) {
    EXPECT_EQ(CountOf(log, path + ": " + entry.found + " stands in the file's place, not a regular file"), 1)
        << log;
  }
  if (fs::is_regular_file(aside)) {
    EXPECT_EQ(ReadBytes(aside), std::vector<std::uint8_t>({'k', 'e', 'p', 't'})) << "written through the link";
  }
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedSharedFileTest,
                         ::testing::Combine(::testing::ValuesIn(kCoreNames), ::testing::ValuesIn(kPlantedEntries)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace korv
