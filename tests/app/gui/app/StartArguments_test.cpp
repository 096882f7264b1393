// The command line at start: the first argument that is not a switch must be a file that opens
// (the suite puts the program's own path there), and a logon given as "username=" and
// "password=" is taken and its password blanked in the argument memory at once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/gui/app/StartArguments.h"
#include "platform/launcher/LogonHandOff.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;

TEST(DocumentArgument, TheFirstWordThatIsNotASwitchMustOpen) {
  ScratchFolder dir;
  dir.Write("korvane", "binary");
  const std::string program = dir.Path() + "/korvane";
  EXPECT_TRUE(DocumentArgumentOpens({"korvane"})) << "no document";
  EXPECT_TRUE(DocumentArgumentOpens({"korvane", program, "username=anna", "password=x"}));
  EXPECT_TRUE(DocumentArgumentOpens({"korvane", "-platform", program}));
  EXPECT_FALSE(DocumentArgumentOpens({"korvane", "username=anna", "password=x"}));
  EXPECT_FALSE(DocumentArgumentOpens({"korvane", dir.Path() + "/missing"}));
  EXPECT_FALSE(DocumentArgumentOpens({"korvane", dir.Path()})) << "a folder is no document";
}

struct Arguments {
  explicit Arguments(std::vector<std::string> words) : storage(std::move(words)) {
    for (std::string& word : storage) pointers.push_back(word.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> storage;
  std::vector<char*> pointers;
};

TEST(StartLogon, IsTakenAndThePasswordBlankedAtOnce) {
  Arguments args({"korvane", "/opt/korvane", "username=anna", "password=s3cret"});
  const StartLogon logon = TakeStartLogon(args.argc(), args.argv());
  EXPECT_EQ(logon.name, "anna");
  EXPECT_EQ(logon.password, "s3cret");
  EXPECT_STREQ(args.argv()[3], "password=");
  EXPECT_EQ(std::memcmp(args.argv()[3] + 9, "\0\0\0\0\0\0", 6), 0);
}

TEST(StartLogon, ANameAloneIsGiven) {
  Arguments args({"korvane", "/opt/korvane", "username=anna"});
  const StartLogon logon = TakeStartLogon(args.argc(), args.argv());
  EXPECT_TRUE(logon.Given());
  EXPECT_FALSE(logon.password);
}

TEST(StartLogon, ARestartsHandOverIsTakenWhenNoArgumentsGiveOne) {
  setenv(kHandedUserVariable, "anna", 1);
  setenv(kHandedPasswordVariable, "s3cret", 1);
  Arguments args({"korvane", "/opt/korvane"});
  const StartLogon logon = TakeStartLogon(args.argc(), args.argv());
  EXPECT_EQ(logon.name, "anna");
  EXPECT_EQ(logon.password, "s3cret");
  EXPECT_EQ(getenv(kHandedPasswordVariable), nullptr);
}

TEST(StartLogon, NothingGivenIsNoLogon) {
  Arguments args({"korvane"});
  EXPECT_FALSE(TakeStartLogon(args.argc(), args.argv()).Given());
}

}  // namespace
}  // namespace korv
