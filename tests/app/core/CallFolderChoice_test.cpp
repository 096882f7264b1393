/*
 * Tests the pieces that decide which data folder a call request is written to. CCallProgramStatus
 * reads a group's status file and turns its counter and state byte into a state, tracking how long
 * the counter has stood still. PreferSecondFolder picks a folder from the two states and counters.
 * CCallRequestQueue, given SecondFolderSettings, uses both to route each request file. FakeTime
 * drives the steady clock and records every sleep, so the timing is exact and no test really
 * waits. Requests are counted as 370-byte records in allusers/remoterequest.001.
 */
#include "app/core/CallFolderChoice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/core/CallRequestQueue.h"
#include "store/files/FixedText.h"
#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"

namespace korv {
namespace {

using namespace std::chrono_literals;
using test::ScratchFolder;

// A clock that moves only when told to, or when a wait sleeps.
struct FakeTime {
  // Time moves only when a test adds to now or when the wait sleeps.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  std::vector<std::chrono::milliseconds> sleeps;
  std::function<void()> onSleep;
  WaitEnvironment Env() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds ms) {
              sleeps.push_back(ms);
              now += ms;
              if (onSleep) onSleep();
            }};
  }
};

// The call program's status file as the tests write it: the counter at 24, the state at 28.
void WriteStatus(const std::string& path, std::int32_t counter, std::uint8_t state, std::size_t size = 80) {
  std::vector<std::uint8_t> bytes(size, 0);
  // Files shorter than 80 bytes stay all zeros, with no counter or state written. These are used
  // as the unreadable short file.
  if (size >= 80) {
    WriteI32(bytes, 24, counter);
    bytes[28] = state;
  }
  test::WriteBytes(path, bytes);
}

constexpr std::uint8_t kCounting = 0x55;  // any state byte above 2 leaves it to the counter

TEST(CallProgramStatusName, GroupCharactersOtherThanLettersAndDigitsBecomeUnderscores) {
  // The name is "DIAL", then the group with each character that is not a letter or digit turned
  // into '_', then ".PLS". An empty group gives "DIAL.PLS", and Path joins the name to the folder.
  EXPECT_EQ(CCallProgramStatus::FileName("North-West 2"), "DIALNorth_West_2.PLS");
  EXPECT_EQ(CCallProgramStatus::FileName("../x\\y"), "DIAL___x_y.PLS");
  EXPECT_EQ(CCallProgramStatus::FileName(""), "DIAL.PLS");
  EXPECT_EQ(CCallProgramStatus("Zone1", "/data").Path(), "/data/DIALZone1.PLS");
}

// One step of a status file's life: what the file holds, how long after the last step it is
// read, and the state that read gives.
struct Step {
  // Folder makes the status path a directory, so something exists there but cannot be read as a
  // file.
  enum What { Counter, StateByte, Missing, Short, Folder } what;
  std::int32_t value;
  int secondsLater;
  int state;
};

struct StatusCase {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class CallProgramStatusOverTime : public ::testing::TestWithParam<StatusCase> {};

// Each step removes whatever the last step left, writes the new file, advances the clock and
// reads. Busy is expected to be true exactly when the step left no readable file: Missing, Short
// or Folder.
TEST_P(CallProgramStatusOverTime, StateFollowsTheCounter) {
  ScratchFolder dir;
  FakeTime time;
  CCallProgramStatus status("G1", dir.Path());
  int n = 0;
  for (const Step& s : GetParam().steps) {
    std::filesystem::remove_all(status.Path());
    switch (s.what) {
      case Step::Counter: WriteStatus(status.Path(), s.value, kCounting); break;
      case Step::StateByte: WriteStatus(status.Path(), 99, static_cast<std::uint8_t>(s.value)); break;
      case Step::Short: WriteStatus(status.Path(), 0, 0, 40); break;
      case Step::Folder: std::filesystem::create_directory(status.Path()); break;
      case Step::Missing: break;
    }
    time.now += std::chrono::seconds(s.secondsLater);
    EXPECT_EQ(status.Read(time.Env()), s.state) << "step " << n;
    bool readable = s.what == Step::Counter || s.what == Step::StateByte;
    EXPECT_EQ(status.Busy(), !readable) << "step " << n;
    ++n;
  }
}

// Traces for these cases. A first counter read gives -1. A changed counter gives 3. A counter
// unchanged for 90 seconds since its last change gives 4: in CounterStill it is read at 0, 89 and
// 90 seconds, giving -1, -1 and 4. A missing or unreadable file gives 0 before any counter was
// seen. After a counter was seen, such a file gives -1 until 90 seconds pass, then 4. A state byte
// of 0, 1 or 2 is returned as it is and does not start the 90 seconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallProgramStatusOverTime,
    ::testing::Values(
        StatusCase{"CounterMoving", {{Step::Counter, 5, 0, -1}, {Step::Counter, 6, 10, 3}, {Step::Counter, 9, 10, 3}}},
        StatusCase{"CounterStill", {{Step::Counter, 5, 0, -1}, {Step::Counter, 5, 89, -1}, {Step::Counter, 5, 1, 4}}},
        StatusCase{"CounterStopsAfterMoving",
                   {{Step::Counter, 5, 0, -1},
                    {Step::Counter, 6, 10, 3},
                    {Step::Counter, 6, 89, -1},
                    {Step::Counter, 6, 1, 4},
                    {Step::Counter, 7, 500, 3}}},
        StatusCase{"StateBytesAsTheyAre",
                   {{Step::StateByte, 0, 0, 0}, {Step::StateByte, 1, 0, 1}, {Step::StateByte, 2, 500, 2}}},
        StatusCase{"StateBytesDoNotStartTheObservation",
                   {{Step::StateByte, 1, 0, 1}, {Step::Counter, 5, 100, -1}, {Step::Counter, 5, 90, 4}}},
        StatusCase{"MissingNeverObserved", {{Step::Missing, 0, 0, 0}, {Step::Missing, 0, 500, 0}}},
        StatusCase{"MissingAfterObservation",
                   {{Step::Counter, 5, 0, -1}, {Step::Missing, 0, 30, -1}, {Step::Missing, 0, 60, 4}}},
        StatusCase{"MissingSoonAfterMoving",
                   {{Step::Counter, 5, 0, -1}, {Step::Counter, 6, 80, 3}, {Step::Missing, 0, 80, -1}}},
        StatusCase{"ShortFileUnreadable", {{Step::Short, 0, 0, 0}, {Step::Counter, 5, 0, -1}, {Step::Short, 0, 90, 4}}},
        StatusCase{"ExistsButCannotBeRead", {{Step::Folder, 0, 0, 0}, {Step::Counter, 5, 0, -1}, {Step::Folder, 0, 95, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A state of 0 is read again after each of three 50 ms sleeps, and 0 is returned if it stays 0.
TEST(CallProgramStatusRepeats, ZeroIsReadAgainThreeTimesFiftyMillisecondsApart) {
  ScratchFolder dir;
  FakeTime time;
  CCallProgramStatus status("G1", dir.Path());
  WriteStatus(status.Path(), 7, 0);
  EXPECT_EQ(status.ReadWithRepeats(time.Env()), 0);
  EXPECT_EQ(time.sleeps, (std::vector<std::chrono::milliseconds>{50ms, 50ms, 50ms}));

  // The call program starts during the second pause: the repeats stop there.
  time.sleeps.clear();
  // The file is rewritten to state 1 during the second pause. The next read sees 1 and stops, so
  // only two sleeps occur. A third call then reads 1 at once with no sleep.
  time.onSleep = [&] {
    if (time.sleeps.size() == 2) WriteStatus(status.Path(), 7, 1);
  };
  EXPECT_EQ(status.ReadWithRepeats(time.Env()), 1);
  EXPECT_EQ(time.sleeps.size(), 2u);

  time.sleeps.clear();
  EXPECT_EQ(status.ReadWithRepeats(time.Env()), 1);
  EXPECT_TRUE(time.sleeps.empty());
}

TEST(CallProgramStatusBlock, TheBlockAfterTheHeaderIsKeptWhenWhole) {
  ScratchFolder dir;
  FakeTime time;
  CCallProgramStatus status("G1", dir.Path());
  // The bytes after the 80-byte header are kept as Block only when exactly 0x4C00 of them are
  // present. A 100-byte remainder leaves Block empty.
  WriteStatus(status.Path(), 1, 1, 80 + 0x4C00);
  status.Read(time.Env());
  EXPECT_EQ(status.Block().size(), 0x4C00u);
  WriteStatus(status.Path(), 1, 1, 80 + 100);
  status.Read(time.Env());
  EXPECT_TRUE(status.Block().empty());
}

// ---- which folder ------------------------------------------------------------------------------

TEST(PreferSecondFolder, EveryPairOfStates) {
  // The table's rows and columns follow this order of states.
  const int states[] = {-1, 0, 1, 2, 3, 4};
  // Rows: the first folder's state; columns: the second's. 'S' the second folder, '.' the first.
  const char* countersEqual[] = {
      //  -1 0 1 2 3 4
      "......",  // -1
      "SSSSSS",  // 0
      "......",  // 1
      "S...S.",  // 2
      "......",  // 3
      "S...S.",  // 4
  };
  const char* secondCounterLarger[] = {
      "S.....",  // -1
      "SSSSSS",  // 0
      "..S...",  // 1
      "S..SS.",  // 2
      "....S.",  // 3
      "S...SS",  // 4
  };
  // Each pair of states is checked with equal counters, with the second counter larger and with
  // the first counter larger. The first-larger case uses the equal-counter table, so only a
  // strictly larger second counter changes the answer. For example, both states 3 gives '.' with
  // equal counters but 'S' when the second counter is 11. A first state of 0 always gives the
  // second folder.
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) {
      EXPECT_EQ(PreferSecondFolder(states[r], 10, states[c], 10), countersEqual[r][c] == 'S')
          << states[r] << " / " << states[c] << " counters equal";
      EXPECT_EQ(PreferSecondFolder(states[r], 10, states[c], 11), secondCounterLarger[r][c] == 'S')
          << states[r] << " / " << states[c] << " second counter larger";
      EXPECT_EQ(PreferSecondFolder(states[r], 11, states[c], 10), countersEqual[r][c] == 'S')
          << states[r] << " / " << states[c] << " first counter larger";
    }
  }
}

// How a status file behaves between two requests sent 100 seconds apart.
struct Behaviour {
  // Moving adds the round number to its counter, Still repeats it, Vanishing writes only in round
  // 0, Byte writes a fixed state byte, and Missing writes nothing.
  enum Kind { Moving, Still, Missing, Vanishing, Byte } kind;
  std::int32_t counter = 0;
  std::uint8_t stateByte = 0;
};

Behaviour Moving(std::int32_t c) { return {Behaviour::Moving, c}; }
Behaviour Still(std::int32_t c) { return {Behaviour::Still, c}; }
Behaviour Missing() { return {Behaviour::Missing}; }
Behaviour Vanishing(std::int32_t c) { return {Behaviour::Vanishing, c}; }
Behaviour StateByte(std::uint8_t b, std::int32_t c = 20) { return {Behaviour::Byte, c, b}; }

void Apply(const Behaviour& b, const std::string& path, int round) {
  // The old file is removed first, so a round never sees the previous round's file.
  std::filesystem::remove(path);
  switch (b.kind) {
    case Behaviour::Moving: WriteStatus(path, b.counter + round, kCounting); break;
    case Behaviour::Still: WriteStatus(path, b.counter, kCounting); break;
    case Behaviour::Vanishing:
      if (round == 0) WriteStatus(path, b.counter, kCounting);
      break;
    case Behaviour::Byte: WriteStatus(path, b.counter, b.stateByte); break;
    case Behaviour::Missing: break;
  }
}

struct ChoiceCase {
  const char* name;
  Behaviour first;
  Behaviour second;
  char round1;  // '1' the data folder, '2' the second data folder
  char round2;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class CallFolderChoiceOverTime : public ::testing::TestWithParam<ChoiceCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(first / "allusers");
    std::filesystem::create_directories(second / "allusers");
  }
  std::size_t Requests(const ScratchFolder& folder) {
    std::error_code ec;
    auto size = std::filesystem::file_size(folder / "allusers/remoterequest.001", ec);
    // The request count is the file size divided by 370, and a missing file counts as 0.
    return ec ? 0 : static_cast<std::size_t>(size) / 370;
  }
  SecondFolderSettings Settings() {
    SecondFolderSettings s;
    s.enabled = true;
    s.secondDataFolder = second.Path();
    // Only ids starting "_ABC" have a group ("North 1"). Any other site has no group and so has no
    // status file to consult.
    s.siteGroup = [](std::string_view id) -> std::optional<std::string> {
      if (id.substr(0, 4) == "_ABC") return std::string("North 1");
      return std::nullopt;
    };
    // Status reads in the queue sleep and look at the clock through FakeTime.
    s.wait = time.Env();
    return s;
  }
  CallRequest Archive(const std::string& site) {
    CallRequest r;
    r.kind = kRequestArchiveUpdate;
    r.siteId = site;
    return r;
  }
  ScratchFolder first;
  ScratchFolder second;
  FakeTime time;
};

TEST_P(CallFolderChoiceOverTime, RequestGoesWhereTheCallProgramIsAlive) {
  const ChoiceCase& c = GetParam();
  // The last argument receives log lines, as the missing-folder test below shows; here they are
  // discarded.
  CCallRequestQueue queue(first.Path(), 9, [](const std::string&) {});
  queue.UseSecondFolder(Settings());
  const std::string name = CCallProgramStatus::FileName("North 1");
  char rounds[] = {c.round1, c.round2};
  for (int round = 0; round < 2; ++round) {
    Apply(c.first, first / name, round);
    Apply(c.second, second / name, round);
    // The second round is read 100 seconds after the first, past the 90 seconds after which an
    // unchanged counter reads as 4.
    time.now += round == 0 ? 0s : 100s;
    std::size_t before1 = Requests(first), before2 = Requests(second);
    // Send returns 1 when the request was written, and the true argument asks for the choice
    // between the two folders.
    ASSERT_EQ(queue.Send(Archive(round == 0 ? "_ABC001" : "_ABC002"), true), 1);
    // Whichever folder's request file grew shows where the request went, with '?' when neither
    // grew.
    char went = Requests(first) > before1 ? '1' : Requests(second) > before2 ? '2' : '?';
    EXPECT_EQ(went, rounds[round]) << "round " << round + 1;
  }
}

// Trace of FirstRunningSecondStalls. In round 1 both counters are first seen, so both states are
// -1, and the larger second counter picks '2'. In round 2 the first counter has moved (state 3),
// while the second has stood still for 100 seconds (state 4). In the second-larger table, row 3,
// column 4 is '.', so the request goes to '1'.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallFolderChoiceOverTime,
    ::testing::Values(
        ChoiceCase{"BothRunningSecondAhead", Moving(10), Moving(20), '2', '2'},
        ChoiceCase{"BothRunningFirstAhead", Moving(20), Moving(10), '1', '1'},
        ChoiceCase{"FirstRunningSecondStalls", Moving(10), Still(20), '2', '1'},
        ChoiceCase{"FirstStallsSecondRunning", Still(20), Moving(10), '1', '2'},
        ChoiceCase{"BothStallSecondAhead", Still(10), Still(20), '2', '2'},
        ChoiceCase{"BothStallFirstAhead", Still(20), Still(10), '1', '1'},
        ChoiceCase{"FirstMissing", Missing(), Still(20), '2', '2'},
        ChoiceCase{"BothMissing", Missing(), Missing(), '2', '2'},
        ChoiceCase{"SecondMissing", Moving(10), Missing(), '1', '1'},
        ChoiceCase{"FirstVanishesSecondRunning", Vanishing(20), Moving(10), '1', '2'},
        ChoiceCase{"FirstRunningSecondVanishes", Moving(10), Vanishing(20), '2', '1'},
        ChoiceCase{"FirstStoppedSecondStalls", StateByte(2), Still(10), '2', '1'},
        ChoiceCase{"FirstStoppedSecondRunning", StateByte(2), Moving(10), '2', '2'},
        ChoiceCase{"FirstIdle", StateByte(1), Moving(30), '1', '1'},
        ChoiceCase{"FirstZeroSecondIdle", StateByte(0), StateByte(1), '2', '2'},
        ChoiceCase{"SameByteSecondCounterLarger", StateByte(1, 10), StateByte(1, 20), '2', '2'},
        ChoiceCase{"SameByteCountersEqual", StateByte(1, 10), StateByte(1, 10), '1', '1'},
        ChoiceCase{"FirstStallsSecondZero", Still(20), StateByte(0, 5), '1', '1'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallFolderChoiceOverTime, FirstFolderWithoutTheChoice) {
  const std::string name = CCallProgramStatus::FileName("North 1");
  // The first folder's state 0 alone would send every chosen request to the second folder. The
  // four sends below still land in the first folder.
  WriteStatus(first / name, 0, 0);  // would send everything to the second folder
  WriteStatus(second / name, 0, 1);

  CCallRequestQueue plain(first.Path(), 9, [](const std::string&) {});
  EXPECT_EQ(plain.Send(Archive("_ABC001"), true), 1);  // no second folder given
  CCallRequestQueue queue(first.Path(), 9, [](const std::string&) {});
  queue.UseSecondFolder(Settings());
  EXPECT_EQ(queue.Send(Archive("_ABC002")), 1);         // twoFolders not asked for
  EXPECT_EQ(queue.Send(Archive("_XYZ001"), true), 1);   // site not in the database
  SecondFolderSettings off = Settings();
  off.enabled = false;
  CCallRequestQueue disabled(first.Path(), 9, [](const std::string&) {});
  disabled.UseSecondFolder(off);
  EXPECT_EQ(disabled.Send(Archive("_ABC003"), true), 1);
  EXPECT_EQ(Requests(first), 4u);
  EXPECT_EQ(Requests(second), 0u);
  // An idle-state read of the first folder would sleep three times, so no sleeps means no status
  // file was consulted for those four sends.
  EXPECT_TRUE(time.sleeps.empty());  // no status was read

  EXPECT_EQ(queue.Send(Archive("_ABC004"), true), 1);
  EXPECT_EQ(Requests(second), 1u);
}

// With the second folder's allusers folder gone, the chosen send returns 0. It does not create the
// folder and logs exactly one line naming the request file's path there.
TEST_F(CallFolderChoiceOverTime, MissingSecondRequestFolderIsLoggedNotMade) {
  std::filesystem::remove(second / "allusers");
  WriteStatus(first / CCallProgramStatus::FileName("North 1"), 0, 0);
  std::vector<std::string> log;
  CCallRequestQueue queue(first.Path(), 9, [&log](const std::string& l) { log.push_back(l); });
  queue.UseSecondFolder(Settings());
  EXPECT_EQ(queue.Send(Archive("_ABC001"), true), 0);
  EXPECT_FALSE(std::filesystem::exists(second / "allusers"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(second / "allusers/remoterequest.001"), std::string::npos) << log[0];
}

TEST(SiteGroupFromDatabase, ReadsTheGroupOfTheSiteRecord) {
  ScratchFolder dir;
  SiteSettings settings = test::TestSiteSettings(dir.Path(), dir.Path());
  auto site = test::MakeSite(settings, "_ABC001");
  WriteFixedText(*site, SiteField::siteGroup, SiteField::siteGroupSize, "North/1");
  CSiteDatabaseWriter writer(dir.Path(), "loggerdb");
  writer.Add("_ABC001", *site);
  ASSERT_TRUE(writer.Write());

  SiteGroupLookup lookup = SiteGroupFromDatabase(settings);
  // The lookup finds the record despite the id's different letter case and returns the group text
  // as stored. An id missing from the database gives no group.
  EXPECT_EQ(lookup("_abc001"), std::optional<std::string>("North/1"));
  EXPECT_EQ(lookup("_ABC002"), std::nullopt);
  // The database group "North/1" turns into the status file name with '/' replaced by '_'.
  EXPECT_EQ(CCallProgramStatus::FileName(*lookup("_ABC001")), "DIALNorth_1.PLS");
}

}  // namespace
}  // namespace korv
