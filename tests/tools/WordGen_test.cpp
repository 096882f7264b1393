// The word-file builder run as the build runs it, and the English word files the build made.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "store/text/LanguageLoader.h"
#include "store/text/LanguageTable.h"
#include "store/text/WordFile.h"

namespace korv {
namespace {

// Each test gets its own scratch folder, which holds the table handed to the builder and the word
// files it writes; TearDown removes the folder and everything in it, whatever the test left
// behind.
class WordGenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X characters in place, so the pattern has to be a writable array,
    // and folder_ is set only once the folder exists.
    char pattern[] = "/tmp/korv-wordgen-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Writes the table to texts.tsv and runs the built program through the shell with both paths
  // quoted and its error output discarded. Returns the exit status, or -1 when the program did not
  // exit normally, for instance when a signal ended it.
  int Run(const std::string& table) {
    std::ofstream(folder_ + "/texts.tsv", std::ios::binary) << table;
    std::string command = std::string("'") + KORV_TEST_TOOLS_DIR + "/wordgen' '" + folder_ +
                          "/texts.tsv' '" + folder_ + "' 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Reads the written files back through the program's own loader, so a pass means the loader and
  // the builder agree on the format.
  CLanguageTable Load() {
    CLanguageTable table(folder_);
    LoadLanguage(table, kProgramWordFiles, "");
    return table;
  }

  std::string folder_;
};

TEST_F(WordGenTest, TableBecomesTwoWordFiles) {
  // Indexes up to 787 land in the general file and 788 onward in the second one, which is the
  // split that LoadWordFile uses further down. The expected texts show a leading & dropped and the
  // literal <TAB> turned into a real tab.
  ASSERT_EQ(Run("# comment\n\n0\t&OK\n2\tTwo<TAB>cols\r\n787\tlast general\n788\tKorvane\n790\t%s x\n"), 0);
  CLanguageTable table = Load();
  EXPECT_EQ(table.GetText(0), "OK");
  EXPECT_EQ(table.GetText(1), "*****");  // a gap is filled with the missing-text look
  EXPECT_EQ(table.GetText(2), "Two\tcols");
  EXPECT_EQ(table.GetText(787), "last general");
  EXPECT_EQ(table.GetText(788), "Korvane");
  EXPECT_EQ(table.GetText(790), "%s x");
  EXPECT_EQ(table.GetText(791), "*****");
}

TEST_F(WordGenTest, FaultyTablesAreRefused) {
  // The cases are a repeated number, 1058 (one past the 788 + 270 entries), a negative number, a
  // line with no tab, and a key that is not a number. Each must exit with 1 and leave no general
  // word file in the folder.
  for (const char* table : {"1\ta\n1\tb\n", "1058\tx\n", "-1\tx\n", "12 no tab\n", "x1\tx\n"}) {
    EXPECT_EQ(Run(table), 1) << table;
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/gnrlword.eng")) << table;
  }
}

TEST(EnglishWordFiles, BuiltBesideTheProgram) {
  CLanguageTable table(std::string(KORV_TEST_TOOLS_DIR));
  // 1058 = 788 general entries + 270 entries starting at 788, so both loads below fit the table.
  table.Resize(1058);
  ASSERT_EQ(LoadWordFile(table, table.Folder(), "alinword", 788, 270), kWordFileNoLanguage);
  ASSERT_EQ(LoadWordFile(table, table.Folder(), "gnrlword", 0, 788), kWordFileNoLanguage);
  EXPECT_EQ(table.GetText(788), "Korvane");
  EXPECT_EQ(table.GetText(0), "OK");
  EXPECT_EQ(table.GetText(5), "File");
  // Spot checks across both ranges that none of these entries came out as the missing-text look.
  for (int n : {55, 60, 61, 86, 482, 519, 542, 545, 547, 825, 891, 955, 1012, 1014, 1057})
    EXPECT_NE(table.GetText(n), "*****") << n;
}

}  // namespace
}  // namespace korv
