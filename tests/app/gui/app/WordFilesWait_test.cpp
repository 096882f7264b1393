// The word files at the start: one that another program holds (as a writer, or rewriting it in
// place) is waited for in a small window of its own that says so, tried again every second
// without the window's thread ever waiting; the texts are read once the hold ends. Closing that
// window ends the start.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <filesystem>

#include "app/gui/app/WordFilesWait.h"
#include "app/gui/support/QtEnvironment.h"
#include "app/support/HeldFile.h"
#include "app/support/RequestedWaits.h"
#include "store/support/ScratchFolder.h"
#include "store/text/LanguageTable.h"

namespace korv::test {
namespace {

namespace fs = std::filesystem;

class HeldWordFile : public ::testing::TestWithParam<HeldFile::Hold> {
 protected:
  HeldWordFile() {
    for (const char* name : {"alinword.eng", "gnrlword.eng"}) {
      fs::copy_file(std::string(KORV_TEST_TOOLS_DIR) + "/" + name, dir / name);
    }
    DefaultFileEnvironment().errorLogPath = dir / "FileErrors.txt";
  }
  ~HeldWordFile() override { DefaultFileEnvironment().errorLogPath = savedErrorLog_; }

  ScratchFolder dir;
  CLanguageTable table{dir.Path()};
  std::string savedErrorLog_ = DefaultFileEnvironment().errorLogPath;
};

TEST_P(HeldWordFile, IsWaitedForInAWindowOfItsOwnAndReadOnceTheHoldEnds) {
  const std::string path = dir / "gnrlword.eng";
  auto held = std::make_unique<HeldFile>(path, GetParam());
  ASSERT_TRUE(held->Ok());
  RequestedWaits waits;
  std::string said;
  bool visible = false;
  const bool loaded = LoadLanguageOnceFree(table, kProgramWordFiles, dir.Path(), [&](QWidget& window) {
    said = window.findChild<QLabel*>()->text().toStdString();
    visible = window.isVisible();
    held->Release();
  });
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(visible);
  EXPECT_EQ(said, "Korvane waits for its word file, which another program is using (" + path +
                      ").\nIt starts as soon as the file can be read.");
  EXPECT_EQ(table.GetText(788), "Korvane") << "the texts are read after the hold";
  EXPECT_FALSE(table.GetText(92).empty());
  EXPECT_LT(waits.Total(), std::chrono::milliseconds(50)) << "the window's thread never waits for the holder";
  const std::string log = dir.Read("FileErrors.txt");
  EXPECT_NE(log.find(path + ": the start waits, another program is using it"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldWordFile,
                         ::testing::Values(HeldFile::Hold::kExclusive, HeldFile::Hold::kRewriting),
                         [](const auto& info) { return info.param == HeldFile::Hold::kExclusive ? "Writer" : "RewritingWriter"; });

TEST_F(HeldWordFile, ClosingItsWindowEndsTheStart) {
  HeldFile held(dir / "alinword.eng", HeldFile::Hold::kExclusive);
  ASSERT_TRUE(held.Ok());
  EXPECT_FALSE(LoadLanguageOnceFree(table, kProgramWordFiles, dir.Path(), [](QWidget& window) { window.close(); }));
}

TEST_F(HeldWordFile, AReaderHoldsNothingUp) {
  HeldFile held(dir / "gnrlword.eng", HeldFile::Hold::kShared);
  ASSERT_TRUE(held.Ok());
  bool shown = false;
  EXPECT_TRUE(LoadLanguageOnceFree(table, kProgramWordFiles, dir.Path(), [&shown](QWidget&) { shown = true; }));
  EXPECT_FALSE(shown);
  EXPECT_EQ(table.GetText(788), "Korvane");
}

}  // namespace
}  // namespace korv::test
