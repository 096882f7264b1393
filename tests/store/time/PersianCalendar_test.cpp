// The Persian calendar table read from farsi.csv in the current folder.

#include "store/time/PersianCalendar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "store/time/DateFormat.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh temporary folder with the table released and the mode off.
class PersianCalendarTest : public ::testing::Test {
 protected:
  // The table is read from the current folder. Each test therefore works inside its own mkdtemp
  // folder, and the release drops a table that an earlier test loaded.
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    std::string pattern = (fs::temp_directory_path() / "persianXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ReleasePersianCalendar();
  }
  // The mode is switched off so later tests get Gregorian dates. The old folder is restored before
  // the temporary one is removed.
  void TearDown() override {
    ReleasePersianCalendar();
    SetPersianCalendarMode(false);
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    fs::remove_all(dir_);
  }
  void WriteFarsi(const std::string& bytes) {
    std::ofstream(dir_ / kPersianCalendarFile, std::ios::binary) << bytes;
  }

  fs::path dir_;
  std::string oldCwd_;
};

constexpr ProgramSeconds k9March2026 = 1773014400;  // a Monday

// Blanks are dropped inside the texts as well as around them, so "18/12/14 04" becomes
// "18/12/1404". A row without a comma is dropped entirely.
TEST_F(PersianCalendarTest, RowsLoseEveryBlankAndTheirLineEnds) {
  WriteFarsi(" 09/03/2026 ,  18/12/14 04 \r\n"
             "no comma here\r\n"
             "10/03/2026,19/12/1404,extra\r\n");
  LoadPersianCalendar();
  const auto& rows = PersianCalendar().Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].gregorianText, "09/03/2026");
  EXPECT_EQ(rows[0].persianText, "18/12/1404");
  EXPECT_EQ(rows[1].persianText, "19/12/1404,extra");  // cut at the first comma only
}

TEST_F(PersianCalendarTest, FormatsTheSecondsDateThroughTheTable) {
  WriteFarsi("09/03/2026,1404/12/18\r\n");
  std::string text;
  // The lookup goes by the seconds' UTC day, so a time one hour into 9 March still matches that
  // row. The result is the weekday, 1 for Monday.
  EXPECT_EQ(FormatPersianDate(k9March2026 + 3600, text), 1);
  EXPECT_EQ(text, "1404/12/18");
  // 10 March has no row, so the text is kNoPersianDate while the weekday, 2, is still returned.
  EXPECT_EQ(FormatPersianDate(k9March2026 + 86400, text), 2);
  EXPECT_EQ(text, kNoPersianDate);
}

TEST_F(PersianCalendarTest, FormatDateFollowsThePersianMode) {
  WriteFarsi("09/03/2026,1404/12/18\n");
  std::string text;
  SetPersianCalendarMode(true);
  EXPECT_EQ(FormatDate(k9March2026, text, 0), 1);
  EXPECT_EQ(text, "1404/12/18");
  SetPersianCalendarMode(false);
  EXPECT_EQ(FormatDate(k9March2026, text, 0), 1);
  EXPECT_EQ(text, "09/03/26");
}

TEST_F(PersianCalendarTest, MissingFileLeavesEveryDateUnknown) {
  std::string text;
  EXPECT_EQ(FormatPersianDate(k9March2026, text), 1);
  EXPECT_EQ(text, kNoPersianDate);
  // A missing file still marks the table as loaded, so it is not looked for again on every call.
  EXPECT_TRUE(PersianCalendar().IsLoaded());
  EXPECT_FALSE(fs::exists(dir_ / "FileErrors.txt"));  // not found is no error worth logging
}

// The file is read at the first lookup and then kept, so the rewrite stays unseen until the table
// is released.
TEST_F(PersianCalendarTest, LoadsOnceAndAgainAfterARelease) {
  WriteFarsi("09/03/2026,first\n");
  std::string text;
  FormatPersianDate(k9March2026, text);
  WriteFarsi("09/03/2026,second\n");
  FormatPersianDate(k9March2026, text);
  EXPECT_EQ(text, "first");
  ReleasePersianCalendar();
  FormatPersianDate(k9March2026, text);
  EXPECT_EQ(text, "second");
}

TEST_F(PersianCalendarTest, FirstMatchingRowWinsAndLongLinesAreCut) {
  WriteFarsi("09/03/2026,a\n09/03/2026,b\n10/03/2026," + std::string(400, 'x') + "\n");
  LoadPersianCalendar();
  EXPECT_EQ(PersianCalendar().Lookup("09/03/2026"), "a");
  // A line is cut to 254 characters. After the 11 characters of "10/03/2026," that leaves 243 for
  // the value.
  EXPECT_EQ(PersianCalendar().Lookup("10/03/2026").size(), 254u - 11u);
}

}  // namespace
}  // namespace korv
