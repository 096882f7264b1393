// The shared folders can be written by other users of the machine: a symbolic link planted in the
// place of a file that the program writes (the store, the exchange and request files, the message
// store, a forwarded file, the copy in the second data folder, the alarms waiting for the store,
// and the program's own logs) must never hand the write to the file it points at. One alarm (and
// one walk of the message store) goes the whole road with the link in place; the file the link
// points at keeps every byte, and the refusal is logged where the log itself is no link.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/support/AlarmWorld.h"
#include "store/support/ByteFiles.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr StampBytes kStamp{0, 7, 9, 5, 3, 19};

struct PlantCase {
  const char* name;
  std::vector<const char*> links;  // below the world's folder
  const char* logged;              // a line of FileErrors.txt names this, or nullptr
};

std::string CaseName(const ::testing::TestParamInfo<PlantCase>& info) { return info.param.name; }

class PlantedLinkTest : public ::testing::TestWithParam<PlantCase> {
 protected:
  void SetUp() override {
    world.AddSite("AB12345", "Reservoir inlet", "07700900123", {{true, 0, true, 0, true}});
    world.WriteSites();
    world.WriteContacts({{"07700111222", "Duty", "duty@example.test"}});
    settings = world.Settings();
    settings.list.secondDataFolderOn = true;
    settings.pendingFolder = world.dir.Path();
    fs::create_directories(world.Data("gisxport"));
    fs::create_directories(world.Data("ASCII"));
    fs::create_directories(world.dir / "MIRROR");
    fs::create_directories(outside);
  }
  void TearDown() override { fs::remove_all(outside); }

  // A file only its owner may read, that the program must not change, and a link to it.
  void Plant(const std::string& place) {
    const std::string target = outside + "/" + std::to_string(victims.size());
    // A message that would be taken, and a part record that would be cut off, were it followed.
    const std::string payload = PayloadText(PayloadBytes("AB12345", 1, 2, {7, 9, 5, 3, 19}, 0));
    std::vector<std::uint8_t> precious = QueueFile({{0, MessageRecord("07700900123", payload)}});
    precious.insert(precious.end(), {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'});
    WriteBytes(target, precious);
    chmod(target.c_str(), 0600);
    fs::create_symlink(target, world.dir / place);
    victims.push_back({target, precious});
  }

  AlarmWorld world;
  AlarmCoreSettings settings;
  FakeAlarmWindow window;
  std::string outside = world.dir.Path() + "-outside";
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> victims;
};

TEST_P(PlantedLinkTest, TheFileItPointsAtKeepsEveryByte) {
  for (const char* place : GetParam().links) Plant(place);
  {
    CAlarmCore core(settings, world.texts, window);
    core.EnterNewAlarm(Alarm("AB12345", kStamp, 2, 0));
    core.WalkMessageStore();
    core.WalkMessageStore();  // the alarm waiting for the store is tried again
    ASSERT_TRUE(core.MailOutbox().WaitIdle(std::chrono::seconds(30)));
  }
  for (const auto& [target, bytes] : victims) EXPECT_EQ(ReadBytes(target), bytes) << target;
  const std::string log = world.dir.Read("FileErrors.txt");
  if (GetParam().logged) {
    EXPECT_NE(log.find(std::string(GetParam().logged)), std::string::npos) << log;
    EXPECT_NE(log.find("a symbolic link stands in the file's place"), std::string::npos) << log;
  }
}

// The mail server is not there (port 1), so every send leaves its report.
INSTANTIATE_TEST_SUITE_P(
    Places, PlantedLinkTest,
    ::testing::Values(
        PlantCase{"AlarmStore", {"DATA/alarmin.adt"}, nullptr},
        PlantCase{"AlarmsWaitingForTheStore", {"DATA/alarmin.adt", "alarmin-1.jnl"}, nullptr},
        PlantCase{"ExchangeFile", {"DATA/gisxport/alarm.occ"}, "alarm.occ"},
        PlantCase{"RequestFile", {"DATA/allusers/remoterequest.001"}, "remoterequest.001"},
        PlantCase{"MessageStore", {"DATA/msgstore.sms"}, "msgstore.sms"},
        PlantCase{"ForwardedFile", {"DATA/ASCII/AB12345-1-190305-090700.txt"}, nullptr},
        PlantCase{"SecondDataFolderCopy", {"MIRROR/alarmin.adt"}, nullptr},
        PlantCase{"MailReport", {"emailerror.xml"}, "emailerror.xml"},
        PlantCase{"ErrorLog", {"FileErrors.txt", "emailerror.xml", "DATA/gisxport/alarm.occ"}, nullptr},
        PlantCase{"EveryPlaceAtOnce",
                  {"DATA/alarmin.adt", "alarmin-1.jnl", "DATA/gisxport/alarm.occ",
                   "DATA/allusers/remoterequest.001", "DATA/msgstore.sms", "DATA/ASCII/AB12345-1-190305-090700.txt",
                   "MIRROR/alarmin.adt", "emailerror.xml", "FileErrors.txt"},
                  nullptr}),
    CaseName);

// With the store itself in order, the forwarded file that meets a link in its name's place moves
// on to the next free name, and the copy in the second data folder becomes a file of its own.
TEST_F(PlantedLinkTest, TheAlarmStillGoesWhereNoLinkStands) {
  Plant("DATA/ASCII/AB12345-1-190305-090700.txt");
  Plant("MIRROR/alarmin.adt");
  {
    CAlarmCore core(settings, world.texts, window);
    core.EnterNewAlarm(Alarm("AB12345", kStamp, 2, 0));
    ASSERT_TRUE(core.MailOutbox().WaitIdle(std::chrono::seconds(30)));
  }
  EXPECT_EQ(ReadBytes(world.Data("alarmin.adt")).size(), 37u);
  EXPECT_TRUE(fs::is_regular_file(world.Data("ASCII/AB12345-1-190305-090701.txt")));
  EXPECT_FALSE(fs::is_symlink(world.dir / "MIRROR/alarmin.adt"));
  EXPECT_EQ(ReadBytes(world.dir / "MIRROR/alarmin.adt"), ReadBytes(world.Data("alarmin.adt")));
  for (const auto& [target, bytes] : victims) EXPECT_EQ(ReadBytes(target), bytes) << target;
}

// A link swapped into the place of the file the forwarded text is being written to (the moment
// the file would be reopened or linked by its name, were it so) gets nothing: the text goes
// through the open that made the file, and the file that takes the forwarded name is that file.
TEST_F(PlantedLinkTest, AForwardedFileIsWrittenThroughTheOpenThatMadeIt) {
  const std::string folder = world.Data("ASCII/");
  const std::string moved = world.Data("ASCII/moved.txt");
  WriteBytes(outside + "/target", {'k', 'e', 'e', 'p'});
  auto saved = FileCalls().write;
  bool swapped = false;
  FileCalls().write = [&](int fd, const void* data, std::size_t count) {
    char opened[4096] = {};
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (!swapped && readlink(self.c_str(), opened, sizeof opened - 1) > 0 && std::string(opened).starts_with(folder)) {
      fs::rename(opened, moved);
      fs::create_symlink(outside + "/target", opened);
      swapped = true;
    }
    return ::write(fd, data, count);
  };
  {
    CAlarmCore core(settings, world.texts, window);
    core.EnterNewAlarm(Alarm("AB12345", kStamp, 2, 0));
    ASSERT_TRUE(core.MailOutbox().WaitIdle(std::chrono::seconds(30)));
  }
  FileCalls().write = saved;
  ASSERT_TRUE(swapped);
  EXPECT_EQ(ReadBytes(outside + "/target"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  const std::vector<std::uint8_t> text = ReadBytes(moved);
  ASSERT_GE(text.size(), 14u);
  EXPECT_EQ(std::string(text.begin(), text.begin() + 14), "Korvane V4.84\r");
  const std::string forwarded = world.Data("ASCII/AB12345-1-190305-090700.txt");
  EXPECT_FALSE(fs::is_symlink(forwarded)) << "the planted link is not what takes the name";
  EXPECT_EQ(ReadBytes(forwarded), text);
}

}  // namespace
}  // namespace korv
