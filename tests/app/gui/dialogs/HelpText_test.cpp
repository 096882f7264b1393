#include "app/gui/dialogs/HelpText.h"

#include <gtest/gtest.h>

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

TEST_P(HelpMarkersTest, DecideTheFormatAndAreRemoved) {
  std::string line = GetParam().line;
  EXPECT_EQ(TakeHelpMarkers(line), GetParam().format);
  EXPECT_EQ(line, GetParam().text);
}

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
  ASSERT_TRUE(ParseHelpText("x <VELMAR HELP FILE> y\r\n<T>Alarms  \r\nSome text.\r\n<T>Ports\r\nlast", help));
  ASSERT_EQ(help.lines.size(), 4u);
  EXPECT_EQ(help.lines[0].text, "Alarms  \n");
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
  EXPECT_TRUE(ParseHelpText("", help));
  EXPECT_TRUE(help.lines.empty());
}

TEST(LoadHelpFile, TakesTheLanguagesFileFoundInAnyCaseElseTheEnglishOne) {
  test::ScratchFolder dir;
  dir.Write("KORVANE HELP.ENG", "<VELMAR HELP FILE>\n<T>English\n");
  dir.Write("Korvane Help.deu", "<VELMAR HELP FILE>\n<T>Deutsch\n");
  dir.Write("Korvane Help.fra", "not a help file\n<T>Francais\n");
  HelpText help;
  ASSERT_TRUE(LoadHelpFile(dir.Path(), "deu", help));
  EXPECT_EQ(help.topics.at(0).title, "Deutsch");
  ASSERT_TRUE(LoadHelpFile(dir.Path(), "fra", help));
  EXPECT_EQ(help.topics.at(0).title, "English");
  ASSERT_TRUE(LoadHelpFile(dir.Path(), "", help));
  EXPECT_EQ(help.topics.at(0).title, "English");
  EXPECT_FALSE(LoadHelpFile(dir / "missing", "eng", help));
  EXPECT_TRUE(help.lines.empty());
}

}  // namespace
}  // namespace korv
