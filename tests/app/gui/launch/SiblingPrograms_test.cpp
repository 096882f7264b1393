// Sibling programs are found in the working folder whatever the case of their name and with or
// without ".exe", started with an argument list (their own path first, the logon as two separate
// arguments), and the restart starts this program's own path with the logon in its environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/frame/CommandIds.h"
#include "app/gui/launch/ProgramRestart.h"
#include "app/gui/launch/SiblingPrograms.h"
#include "platform/launcher/LogonHandOff.h"
#include "store/users/UserStore.h"

namespace korv {
namespace {

using namespace test;

// The scratch folder holds one sibling whose name differs in case and ends in ".EXE", and one
// without an extension under "tools". The launcher records each start instead of running anything.
class SiblingLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("Dialwell.EXE", "x");
    std::filesystem::create_directories(dir / "tools");
    dir.Write("tools/diagnose", "x");
  }
  // With no user store given, the context carries no logon.
  LaunchContext Context(const CUserStore* users = nullptr) { return {launcher, dir.Path(), users}; }

  ScratchFolder dir;
  RecordingLauncher launcher;
};

// A last argument of 0 only searches, giving 1 when the program is found and 0 when not.
// "dialwell" matches "Dialwell.EXE" despite the case and the extension, and "diagnose" is found
// only when "tools" is given as the subfolder.
TEST_F(SiblingLaunch, SearchOnlyStartsNothing) {
  EXPECT_EQ(LaunchSiblingProgram(Context(), "dialwell", "", 0), 1);
  EXPECT_EQ(LaunchSiblingProgram(Context(), "ostrel32", "", 0), 0);
  EXPECT_EQ(LaunchSiblingProgram(Context(), "diagnose", "tools", 0), 1);
  EXPECT_EQ(LaunchSiblingProgram(Context(), "diagnose", "", 0), 0);
  EXPECT_TRUE(launcher.launches.empty());
}

TEST_F(SiblingLaunch, WithoutALogonThePathIsTheOnlyArgument) {
  // The recorded start shows that the id led to the file in the scratch folder. Its path is both
  // the program and the only argument, and the folder is the working directory.
  ASSERT_EQ(LaunchSiblingById(Context(), 137, 1), 1);
  ASSERT_EQ(launcher.launches.size(), 1u);
  const std::string path = dir.Path() + "/Dialwell.EXE";
  EXPECT_EQ(launcher.launches[0].program, path);
  EXPECT_EQ(launcher.launches[0].arguments, std::vector<std::string>{path});
  EXPECT_EQ(launcher.launches[0].folder, dir.Path());
}

// Blanks stay inside each argument because the arguments go as a list, not as one command line to
// be split.
TEST_F(SiblingLaunch, TheLogonGoesAsTwoSeparateArgumentsEvenWithBlanks) {
  CUserStore users;
  users.SetUserName("Anna Berg");
  users.SetPassword("pass word");
  ASSERT_EQ(LaunchSiblingById(Context(&users), 137, 1), 1);
  const std::string path = dir.Path() + "/Dialwell.EXE";
  EXPECT_EQ(launcher.launches.at(0).arguments,
            (std::vector<std::string>{path, "username=Anna Berg", "password=pass word"}));
}

// A name alone adds no argument, so only the path is passed.
TEST_F(SiblingLaunch, ANameWithoutAPasswordIsNoLogon) {
  CUserStore users;
  users.SetUserName("anna");
  ASSERT_EQ(LaunchSiblingById(Context(&users), 137, 1), 1);
  EXPECT_EQ(launcher.launches.at(0).arguments.size(), 1u);
}

// Both a start the launcher refuses and an id with no entry in the table give 0.
TEST_F(SiblingLaunch, AFailedStartAndAnUnknownMenuTextGiveZero) {
  launcher.startSucceeds = false;
  EXPECT_EQ(LaunchSiblingById(Context(), 137, 1), 0);
  EXPECT_EQ(LaunchSiblingById(Context(), 9999, 0), 0);
}

// Each launch command's menu text must match exactly one table row: none would leave it without a
// program, and two would make the choice ambiguous.
TEST(SiblingTable, EveryStartMenuCommandHasAProgram) {
  for (const CommandId::LaunchCommand& command : CommandId::kLaunchCommands) {
    int rows = 0;
    for (const SiblingProgramEntry& entry : SiblingPrograms()) rows += entry.menuTextId == command.menuText;
    EXPECT_EQ(rows, 1) << command.command;
  }
}

// The plan keeps the logon out of the arguments and puts it only in two environment variables.
// This launcher cannot carry variables, so RunRestart returns false rather than start without the
// logon.
TEST(Restart, StartsTheOwnPathWithTheLogonInItsEnvironmentOnly) {
  CUserStore users;
  users.SetUserName("anna");
  users.SetPassword("s3cret");
  RecordingLauncher launcher;
  const ProgramRestart restart = PlanRestart("/opt/korvane/bin/korvaneservice", "/srv/work dir", &users);
  EXPECT_EQ(restart.program, "/opt/korvane/bin/korvaneservice");
  EXPECT_EQ(restart.arguments, std::vector<std::string>{"/opt/korvane/bin/korvaneservice"});
  EXPECT_EQ(restart.folder, "/srv/work dir");
  EXPECT_EQ(restart.variables,
            (EnvironmentVariables{{kHandedUserVariable, "anna"}, {kHandedPasswordVariable, "s3cret"}}));
  EXPECT_FALSE(RunRestart(launcher, restart)) << "a launcher that cannot pass the logon starts nothing";
  EXPECT_TRUE(launcher.launches.empty());
}

// With no user store there are no variables, so even this launcher starts the program.
TEST(Restart, WithoutALogonNothingIsHandedOver) {
  RecordingLauncher launcher;
  EXPECT_TRUE(PlanRestart("/opt/korvane", "/srv", nullptr).variables.empty());
  EXPECT_TRUE(RunRestart(launcher, PlanRestart("/opt/korvane", "/srv", nullptr)));
  EXPECT_EQ(launcher.launches.size(), 1u);
}

// Both variables are read and then removed from the environment, so a second call finds no logon.
TEST(LogonHandOff, IsReadOnceAndLeavesNoTrace) {
  setenv(kHandedUserVariable, "anna", 1);
  setenv(kHandedPasswordVariable, "s3cret", 1);
  const char* before = getenv(kHandedPasswordVariable);
  ASSERT_NE(before, nullptr);
  const std::optional<HandedLogon> logon = TakeHandedLogon();
  ASSERT_TRUE(logon);
  EXPECT_EQ(logon->name, "anna");
  EXPECT_EQ(logon->password, "s3cret");
  EXPECT_EQ(getenv(kHandedUserVariable), nullptr);
  EXPECT_EQ(getenv(kHandedPasswordVariable), nullptr);
  EXPECT_FALSE(TakeHandedLogon());
}

// A name without a password gives no logon, yet the name variable is still removed.
TEST(LogonHandOff, ANameAloneIsNoLogon) {
  setenv(kHandedUserVariable, "anna", 1);
  EXPECT_FALSE(TakeHandedLogon());
  EXPECT_EQ(getenv(kHandedUserVariable), nullptr);
}

}  // namespace
}  // namespace korv
