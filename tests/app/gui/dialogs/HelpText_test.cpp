/*
 * Checks the three steps that turn a help file into shown help. TakeHelpMarkers removes a line's
 * markers and returns the format they choose. ParseHelpText keeps only the text after the marker
 * line and splits it into lines and topics, each with its position in the shown text. LoadHelpFile
 * picks the file to read from a list of folders and a language extension, and falls back to
 * English.
 */
#include "app/gui/dialogs/HelpText.h"

#include <gtest/gtest.h>

#include "store/files/SafeStdioFile.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

struct MarkerCase {
  const char* name;
  const char* line;
  HelpFormat format;
  const char* text;
};
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class HelpMarkersTest : public ::testing::TestWithParam<MarkerCase> {};

// TakeHelpMarkers changes the line in place, so the text left after the call is checked as well as
// the format it returned.
TEST_P(HelpMarkersTest, DecideTheFormatAndAreRemoved) {
  std::string line = GetParam().line;
  EXPECT_EQ(TakeHelpMarkers(line), GetParam().format);
  EXPECT_EQ(line, GetParam().text);
}

// Title beats bold and bold beats italic, wherever the markers stand in the line. <BI> alone gives
// bold italic, and only the first of each marker is taken out.
INSTANTIATE_TEST_SUITE_P(
    Markers, HelpMarkersTest,
    ::testing::Values(MarkerCase{"Title", "<T>Alarms\n", HelpFormat::kTitle, "Alarms\n"},
                      MarkerCase{"BoldBeatsItalic", "<I><B>Both\n", HelpFormat::kBold, "Both\n"},
                      MarkerCase{"BoldItalicAlone", "<BI>Both\n", HelpFormat::kBoldItalic, "Both\n"},
                      MarkerCase{"TitleBeatsBold", "<B>x<T>\n", HelpFormat::kTitle, "x\n"},
                      MarkerCase{"MarkerInTheMiddle", "one <I>two\n", HelpFormat::kItalic, "one two\n"},
                      MarkerCase{"OnlyTheFirstOfEachGoes", "<B>a<B>b\n", HelpFormat::kBold, "a<B>b\n"},
                      MarkerCase{"Plain", "text\n", HelpFormat::kPlain, "text\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseHelpText, LinesKeepTheirLineEndsAndTopicsTheirPositions) {
  HelpText help;
  // The whole line with the marker is dropped, text before and after it included. "\r\n" becomes
  // "\n", a line's trailing blanks stay in its text but not in its topic title, and a last line
  // without a line end keeps none.
  ASSERT_TRUE(ParseHelpText("x <VELMAR HELP FILE> y\r\n<T>Alarms  \r\nSome text.\r\n<T>Ports\r\nlast", help));
  ASSERT_EQ(help.lines.size(), 4u);
  EXPECT_EQ(help.lines[0].text, "Alarms  \n");
  // Positions count the shown characters: "Alarms  \n" is 9 long, so the second line starts at 9.
  // Ports starts at 9 + 11, after "Some text.\n".
  EXPECT_EQ(help.lines[1].position, 9);
  EXPECT_EQ(help.lines[3].text, "last");
  ASSERT_EQ(help.topics.size(), 2u);
  EXPECT_EQ(help.topics[0].title, "Alarms");
  EXPECT_EQ(help.topics[0].position, 0);
  EXPECT_EQ(help.topics[1].title, "Ports");
  EXPECT_EQ(help.topics[1].position, 9 + 11);
}

TEST(ParseHelpText, ALongLineComesInPiecesAndOnlyItsLastPieceEndsTheLine) {
  HelpText help;
  // The 2000 "a"s come in two pieces of kHelpLinePiece and a last piece of four plus the line end,
  // so a piece is (2000 - 4) / 2 = 998 characters. The next line starts at 2001: the 2000
  // characters and the one line end.
  ASSERT_TRUE(ParseHelpText("<VELMAR HELP FILE>\n" + std::string(2000, 'a') + "\nb\n", help));
  ASSERT_EQ(help.lines.size(), 4u);
  EXPECT_EQ(help.lines[0].text.size(), kHelpLinePiece);
  EXPECT_EQ(help.lines[1].text.size(), kHelpLinePiece);
  EXPECT_EQ(help.lines[2].text, std::string(4, 'a') + "\n");
  EXPECT_EQ(help.lines[3].position, 2001);
}

TEST(ParseHelpText, AFileWithoutTheMarkerIsNoHelpAndAnEmptyOneIsEmptyHelp) {
  HelpText help;
  EXPECT_FALSE(ParseHelpText("Some other file\nline\n", help));
  // An empty file is no error: it gives help with no lines.
  EXPECT_TRUE(ParseHelpText("", help));
  EXPECT_TRUE(help.lines.empty());
}

// The upper-case English file is still found. The French file has no marker, so English is used
// instead. An empty extension gives English.
TEST(LoadHelpFile, TakesTheLanguagesFileFoundInAnyCaseElseTheEnglishOne) {
  test::ScratchFolder dir;
  dir.Write("KORVANE HELP.ENG", "<VELMAR HELP FILE>\n<T>English\n");
  dir.Write("Korvane Help.deu", "<VELMAR HELP FILE>\n<T>Deutsch\n");
  dir.Write("Korvane Help.fra", "not a help file\n<T>Francais\n");
  const std::vector<std::string> folder{dir.Path()};
  HelpText help;
  ASSERT_TRUE(LoadHelpFile(folder, "deu", help));
  EXPECT_EQ(help.topics.at(0).title, "Deutsch");
  ASSERT_TRUE(LoadHelpFile(folder, "fra", help));
  EXPECT_EQ(help.topics.at(0).title, "English");
  ASSERT_TRUE(LoadHelpFile(folder, "", help));
  EXPECT_EQ(help.topics.at(0).title, "English");
  // A failed load leaves the lines empty, even after the earlier loads filled them.
  EXPECT_FALSE(LoadHelpFile(std::vector<std::string>{dir / "missing"}, "eng", help));
  EXPECT_TRUE(help.lines.empty());
}

// Files in the current folder and beside the program: the title the help shows.
struct FolderCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> current;  // file name, first topic ("" no marker)
  std::vector<std::pair<const char*, const char*>> program;
  const char* extension;
  const char* shown;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class HelpFoldersTest : public ::testing::TestWithParam<FolderCase> {};

// A chosen language found in any folder beats English in an earlier one. Within one language, the
// first folder in the list wins: the current folder, then the one beside the program.
TEST_P(HelpFoldersTest, TheCurrentFolderComesFirstAndTheChosenLanguageBeforeEnglish) {
  test::ScratchFolder current, program;
  const auto write = [](const test::ScratchFolder& dir, const auto& files) {
    for (const auto& [file, title] : files) {
      // An empty title writes a file without the marker line, which LoadHelpFile passes over.
      dir.Write(file, std::string(*title ? "<VELMAR HELP FILE>\r\n<T>" : "some other file\r\n<T>") + title + "\r\n");
    }
  };
  write(current, GetParam().current);
  write(program, GetParam().program);
  const std::vector<std::string> folders{current.Path(), program.Path()};
  HelpText help;
  const bool found = LoadHelpFile(folders, GetParam().extension, help);
  // "(none)" stands for no file found, so each case compares a single string.
  EXPECT_EQ(found ? help.topics.at(0).title : std::string("(none)"), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Places, HelpFoldersTest,
    ::testing::Values(
        FolderCase{"EnglishInBoth", {{"Korvane Help.eng", "Current"}}, {{"Korvane Help.eng", "Program"}}, "", "Current"},
        FolderCase{"OnlyBesideTheProgram", {}, {{"korvane help.ENG", "Program"}}, "eng", "Program"},
        FolderCase{"CurrentWithoutTheMarker", {{"Korvane Help.eng", ""}}, {{"Korvane Help.eng", "Program"}}, "", "Program"},
        FolderCase{"LanguageBesideTheProgramBeforeEnglishHere",
                   {{"Korvane Help.eng", "Current English"}}, {{"Korvane Help.deu", "Program Deutsch"}}, "deu", "Program Deutsch"},
        FolderCase{"LanguageInBoth", {{"Korvane Help.deu", "Current Deutsch"}}, {{"Korvane Help.deu", "Program Deutsch"}},
                   "deu", "Current Deutsch"},
        FolderCase{"LanguageNowhere", {{"Korvane Help.eng", "Current"}}, {{"Korvane Help.eng", "Program"}}, "fra", "Current"},
        FolderCase{"NoneAnywhere", {{"Korvane Help.deu", "Current Deutsch"}}, {}, "", "(none)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that does not exist is passed over at once, without the retrying open's waits.
TEST(LoadHelpFile, AMissingFolderIsPassedWithoutWaiting) {
  test::ScratchFolder program;
  program.Write("Korvane Help.eng", "<VELMAR HELP FILE>\n<T>Program\n");
  // The file layer's sleep is swapped for a counter. It is put back before the first assertion, so
  // a failing ASSERT cannot leave the counter in place for later tests.
  FileEnvironment& files = DefaultFileEnvironment();
  const auto sleep = files.sleep;
  int waits = 0;
  files.sleep = [&waits](std::chrono::milliseconds) { ++waits; };
  HelpText help;
  // The missing folder comes first in the list, so any retry on it would show up in the count
  // before the real file is found.
  const bool found = LoadHelpFile(std::vector<std::string>{program / "no such folder", program.Path()}, "eng", help);
  files.sleep = sleep;
  ASSERT_TRUE(found);
  EXPECT_EQ(help.topics.at(0).title, "Program");
  EXPECT_EQ(waits, 0);
}

}  // namespace
}  // namespace korv
