// The real program on the demonstration world with its settings file damaged at bytes 200-259:
// its start tells of the damage and writes nothing into the file; once the configuration was
// saved (by the configuration dialogs over the same folder, Advanced configuration with OK), the
// damaged file lies beside a whole new one, and the next start says nothing of damage and opens
// the configured COM1, whose setting lay behind the damage.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/gui/config/ConfigDialogsLibrary.h"
#include "app/gui/support/ChildProcess.h"
#include "app/gui/support/QtEnvironment.h"
#include "app/gui/support/WaitFor.h"
#include "store/settings/AppSettings.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SettingsTestWorld.h"
#include "tools/worldgen/WorldWriter.h"

namespace korv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const std::string kTools = KORV_TEST_TOOLS_DIR;
constexpr const char* kDamageNotice = "molvey.cfg: the settings file is damaged";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(DamagedSettingsProgram, AfterASaveOverTheDamagedFileTheNextStartOpensTheConfiguredPort) {
  ScratchFolder dir;
  {
    ChildProcess worldgen(kTools + "/worldgen", {"--demo", dir.Path()});
    ASSERT_TRUE(worldgen.Started());
    worldgen.ReadLine();
  }
  const std::string damaged = DamageSettingsFile(dir.Path());
  const std::string log = dir / "FileErrors.txt";
  const std::string state = dir / "state.txt";
  const std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "KORVANE_STATE_DUMP=" + state};
  {
    // The notice's box waits for the operator; the log line and the untouched file are what it leaves.
    ChildProcess korvane(kTools + "/korvane", {}, dir.Path(), environment);
    ASSERT_TRUE(korvane.Started());
    ASSERT_TRUE(WaitFor([&] { return ReadText(log).find(kDamageNotice) != std::string::npos; }, seconds(60)))
        << ReadText(log);
    korvane.Stop();
  }
  EXPECT_TRUE(ReadText(dir / "molvey.cfg") == damaged) << "the start writes nothing into the damaged file";

  {
    CAppSettings settings(worldgen::WorldSettingsEnvironment(dir.Path(), 1700000000));
    settings.SetDefaultSettings();
    CConfigDialogsLibrary library([](QDialog&) { return int(QDialog::Accepted); });
    ASSERT_EQ(library.DisplayKorvaneAdvanced(settings, ConfigurationBlock{}, nullptr, 0), 1);
  }
  EXPECT_TRUE(ReadText(dir / "molvey.cfg.damaged") == damaged);
  EXPECT_EQ(fs::file_size(dir / "molvey.cfg"), kWholeSettingsFileSize);
  const std::string saved = ReadText(dir / "molvey.cfg");

  ChildProcess modem(kTools + "/linesim", {"--device", "hayes", "--link", dir / "com1"});
  ASSERT_TRUE(modem.Started());
  ASSERT_FALSE(modem.ReadLine().empty());
  ChildProcess korvane(kTools + "/korvane", {}, dir.Path(), environment);
  ASSERT_TRUE(korvane.Started());
  // Every port in use opened (2, then 3 once the Opening Ports dialog went on); with no port in
  // use, or COM1 failing, the start would end with errors (255).
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string shown = ReadText(state);
        return shown.find("portStart=2") != std::string::npos || shown.find("portStart=3") != std::string::npos;
      },
      seconds(90)))
      << ReadText(state);
  EXPECT_EQ(Count(ReadText(log), kDamageNotice), 1u) << "no notice of damage at the next start";
  EXPECT_TRUE(ReadText(dir / "molvey.cfg") == saved);
  EXPECT_EQ(korvane.Stop(), 0);
}

}  // namespace
}  // namespace korv::test
