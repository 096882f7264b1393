// The worldgen command line: options and description files into a folder, usage faults with
// their exit codes, and the program itself making the demo folder as ./run.sh asks for it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "store/settings/AppSettings.h"
#include "store/sites/SiteDatabase.h"
#include "support/WorldFolder.h"
#include "tools/worldgen/WorldCommand.h"

namespace korv::worldgen {
namespace {

using test::WorldFolder;

// Outcome of one in-process run: the exit code plus everything written to each of the two streams.
struct CommandRun {
  int code;
  std::string out;
  std::string err;
};

// Calls the command function directly instead of starting the program, with the tools folder as
// its base directory, and captures both output streams for the checks.
CommandRun Command(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = RunWorldCommand(args, KORV_TEST_TOOLS_DIR, out, err);
  return {code, out.str(), err.str()};
}

// True when a site with this id can be read back from the data folder of a written world; ReadSite
// returning 0 counts as found.
bool SiteIn(const std::string& dataFolder, const std::string& id) {
  CSiteDatabase db{SiteSettings{}};
  db.OpenLoggerDatabase(dataFolder, false);
  auto rec = std::make_unique<SiteRecord>();
  return db.ReadSite(id, *rec) == 0;
}

TEST(WorldCommand, DescriptionFileAndLinesMakeTheWorld) {
  WorldFolder dir;
  std::ofstream(dir / "world.txt") << "user anne secret\nsite ABCD001 \"First\"\n";
  // The world combines the description file and one -e line, so the summary reports 2 sites;
  // --clock fixes the time the world is written with.
  CommandRun r = Command({"-f", dir / "world.txt", "-e", "site ABCD002", "--clock", "1700000000", dir / "w"});
  ASSERT_EQ(r.code, kCommandDone) << r.err;
  EXPECT_NE(r.out.find("2 sites"), std::string::npos) << r.out;
  EXPECT_TRUE(SiteIn(dir / "w/DATA", "ABCD001"));
  EXPECT_TRUE(SiteIn(dir / "w/DATA", "ABCD002"));
  // The same command again keeps the world, unless forced.
  EXPECT_EQ(Command({"-e", "site ABCD003", dir / "w"}).code, kCommandWriteFailed);
  EXPECT_FALSE(SiteIn(dir / "w/DATA", "ABCD003"));
  // With --force the world is rewritten from this command's description alone, so ABCD001 from the
  // first run is gone afterwards.
  ASSERT_EQ(Command({"--force", "-e", "site ABCD003", dir / "w"}).code, kCommandDone);
  EXPECT_TRUE(SiteIn(dir / "w/DATA", "ABCD003"));
  EXPECT_FALSE(SiteIn(dir / "w/DATA", "ABCD001"));
}

TEST(WorldCommand, FaultsStopBeforeWritingWithAClearMessage) {
  WorldFolder dir;
  // The indented channel line belongs to the site above it and fails because 20 is outside 1..16.
  std::ofstream(dir / "bad.txt") << "site ABCD001\n  channel 20 x\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  // Each case gives the expected exit code and a part of the error text. Usage faults give
  // kCommandUsage; only the missing texts folder, which fails when the word file is copied, gives
  // kCommandWriteFailed.
  const Case cases[] = {
      {{}, kCommandUsage, "worldgen: no folder given"},
      {{"--bogus", "x"}, kCommandUsage, "worldgen: unknown option --bogus"},
      {{"a", "b"}, kCommandUsage, "worldgen: one folder only: b is one too many"},
      {{"-f"}, kCommandUsage, "worldgen: -f needs a value"},
      {{"--demo", "d", "-e", "site ABCD001"}, kCommandUsage, "worldgen: --demo takes no description"},
      {{"-f", dir / "missing.txt", dir / "w"}, kCommandUsage, "worldgen: cannot read the description"},
      {{"-f", dir / "bad.txt", dir / "w"}, kCommandUsage, "the channel must be a whole number in 1..16"},
      {{"-e", "user a b", dir / "w"}, kCommandUsage, "worldgen: -e 1: user carries a password"},
      {{"--clock", "later", dir / "w"}, kCommandUsage, "worldgen: --clock: the clock must be a whole number"},
      {{"-e", "site SHORT", dir / "w"}, kCommandUsage, "worldgen: site id \"SHORT\" is not 7 characters long"},
      {{"--texts", dir / "none", dir / "w"}, kCommandWriteFailed, "worldgen: cannot copy the word file"},
  };
  for (const Case& c : cases) {
    CommandRun r = Command(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // None of the cases above may have left the world's settings file in w.
  EXPECT_FALSE(std::filesystem::exists(dir / "w/molvey.cfg"));
}

TEST(WorldCommand, HelpSyntaxAndDemoTextAreShown) {
  CommandRun help = Command({"--help"});
  EXPECT_EQ(help.code, kCommandDone);
  EXPECT_NE(help.out.find("--demo FOLDER"), std::string::npos);
  // --syntax prints the statement grammar and --print-demo prints the demo description text; each
  // is found by one line it must contain.
  EXPECT_NE(Command({"--syntax"}).out.find("forward CONTACT|-"), std::string::npos);
  EXPECT_NE(Command({"--print-demo"}).out.find("site NRTH001"), std::string::npos);
}

// Runs the built program as a separate process, the way the run script does, with standard output
// discarded.
TEST(WorldProgram, DemoFolderAsTheRunScriptMakesIt) {
  WorldFolder dir;
  std::string program = std::string("'") + KORV_TEST_TOOLS_DIR + "/worldgen'";
  std::string command = program + " --demo '" + (dir / "demo") + "' >/dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Settings, password, word, port map and DATA files that the demo folder is expected to contain.
  for (const char* name : {"molvey.cfg", "Korvane.cfg", "molvey.pwd", "gnrlword.eng", "alinword.eng", "comports.map",
                           "DATA/loggerdb.idx", "DATA/qzphoneb.ook", "DATA/officena.mes", "DATA/allusers"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / "demo/" + name)) << name;
  }
  EXPECT_TRUE(SiteIn(dir / "demo/DATA", "SOUT002"));
  // A second run leaves the demo as it is and says why.
  command = program + " --demo '" + (dir / "demo") + "' 2>/dev/null";
  status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), kCommandWriteFailed);
}

}  // namespace
}  // namespace korv::worldgen
