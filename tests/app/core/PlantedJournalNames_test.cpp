// Anything but a regular file at a name the journal keeps for its files (a FIFO, a socket, a
// folder, a link to a file or to a FIFO elsewhere), planted at the first instance's journal, at
// another's, or at the older waiting file: the start never waits on it and never writes through
// it; it is left as it is, logged once with what it is, and the journal takes another name.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "app/support/JournalFiles.h"
#include "store/support/PlantedEntries.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

const char* KindOf(fs::file_type type) {
  switch (type) {
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::directory: return "a folder";
    default: return "a symbolic link";
  }
}

struct JournalName {
  const char* name;
  const char* file;
};

void PrintTo(const JournalName& c, std::ostream* os) { *os << c.name; }

const JournalName kJournalNames[] = {
    {"TheFirstJournal", "alarmin-1.jnl"},
    {"AnotherJournal", "alarmin-2.jnl"},
    {"TheOlderWaitingFile", "alarmin.pnd"},
};

class PlantedJournalNameTest : public JournalTest,
                               public ::testing::WithParamInterface<std::tuple<PlantedEntryCase, JournalName>> {};

TEST_P(PlantedJournalNameTest, IsLeftAsItIsAndLoggedAndTheJournalTakesAnotherName) {
  const auto& [entry, name] = GetParam();
  LogAside log;
  ScratchFolder side;  // a planted link's target lies outside the working folder
  const std::string planted = dir / name.file;
  const std::string aside = side / "target";
  entry.plant(planted, aside);
  std::string path;
  bool synced = false;
  ASSERT_TRUE(EndsWithinAMinute(
      [&] {
        auto journal = Open();
        journal->Add(NoteOf(1));
        synced = journal->Sync();
        path = journal->FilePath();
      },
      {planted, aside}));
  EXPECT_TRUE(synced) << "its notes are on disk in a file of its own";
  EXPECT_NE(path, planted);
  EXPECT_EQ(fs::symlink_status(planted).type(), entry.type) << "left as it is";
  if (fs::is_regular_file(fs::symlink_status(aside))) {
    EXPECT_EQ(ReadBytes(aside), (std::vector<std::uint8_t>{'k', 'e', 'p', 't'})) << "nothing written through the link";
  }
  EXPECT_EQ(log.Lines(planted + " is " + KindOf(entry.type) + ", not a file of this program"), 1) << log.Text();
  auto again = Open();
  EXPECT_EQ(Alarms(*again, JournalState::kWaiting), std::vector<AlarmRecord>{NoteOf(1).alarm}) << "found by the next start";
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedJournalNameTest,
                         ::testing::Combine(::testing::ValuesIn(kPlantedEntries), ::testing::ValuesIn(kJournalNames)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "At" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace korv
