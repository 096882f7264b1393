// Log lines that name an alarm whose id carries control bytes (a logger's report, an SMS or a site
// database may hold any) stay one stamped line each, with those bytes escaped: no id forges a line
// of the error log or sends a terminal its commands.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <regex>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmWorld.h"
#include "app/support/RefusingShare.h"
#include "store/support/ByteFiles.h"
#include "store/support/CountOf.h"
#include "store/text/LogText.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

struct ControlIdCase {
  const char* name;
  std::string id;  // seven bytes as the logger sent them; a colon makes the share refuse its name
};

void PrintTo(const ControlIdCase& c, std::ostream* os) { *os << c.name; }

const ControlIdCase kControlIds[] = {
    {"CarriageReturnAndLineFeed", std::string("A:\r\nFK1")},
    {"Escape", std::string("A:\x1b[2J1")},
    {"Nul", std::string("A:\x01\0BC1", 7)},
    {"LoneLineFeed", std::string("A:\nFAKE")},
};

class ControlIdLogTest : public ::testing::TestWithParam<ControlIdCase> {
 protected:
  void SetUp() override { fs::create_directories(world.Data("ASCII")); }
  std::string ErrorLog() const {
    const auto b = ReadBytes(world.dir / "FileErrors.txt");
    return std::string(b.begin(), b.end());
  }

  AlarmWorld world;
  FakeAlarmWindow window;
};

// The refused name's line names the alarm: its id comes from the logger, whatever bytes it holds.
// Each entry of the log is one line that starts with its stamp, and no byte of it is a control
// byte but its line end.
TEST_P(ControlIdLogTest, EachEventIsOneStampedLineWithTheBytesEscaped) {
  const std::string id = GetParam().id;
  world.AddSite(id.substr(0, id.find('\0')), "Planted", "07700900999", {{false, 0, false, 0, true}});
  world.WriteSites();
  // A share that refuses every name with a colon (it cannot store one).
  RefusingShare share([](const std::string& name) { return name.find(':') != std::string::npos; }, EINVAL);
  CAlarmCore core(world.Settings(), world.texts, window);
  const std::string line = "ALARM " + PayloadText(PayloadBytes(id, 1, 4, {0, 10, 1, 2, 24}, 0));
  ASSERT_EQ(core.ParseAlarmLines(0, world.CaptureFile(CrLf({line}))), 1);
  core.WalkMessageStore();
  const std::string log = ErrorLog();
  ASSERT_FALSE(log.empty());
  ASSERT_TRUE(log.ends_with("\r\n"));
  const std::regex stamped(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d [^\x00-\x1f\x7f]*$)");
  std::size_t lines = 0;
  for (std::size_t at = 0, end; at < log.size(); at = end + 2) {
    end = log.find("\r\n", at);
    const std::string line = log.substr(at, end - at);
    EXPECT_TRUE(std::regex_match(line, stamped)) << "a line of its own, stamped, without control bytes: " << line;
    ++lines;
  }
  const std::string shown = LogText(id.substr(0, id.find('\0')));
  EXPECT_EQ(CountOf(log, "the alarm of " + shown + " at 01/02/24 10:00:00"), 1) << log;
  EXPECT_EQ(CountOf(log, "the folder refuses this name at every try"), 1) << log;
  EXPECT_EQ(lines, static_cast<std::size_t>(CountOf(log, "\r\n")));
}

INSTANTIATE_TEST_SUITE_P(Ids, ControlIdLogTest, ::testing::ValuesIn(kControlIds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
