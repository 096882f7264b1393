/*
 * Checks SearchHelp and HitRowText on plain shown text with no widget. SearchHelp takes the shown
 * text, the word and the topics with their positions. It returns a row for each hit, preceded by a
 * row for the topic it falls under. A topic row's data is the bitwise complement of the topic's
 * position, so it is always negative; a hit row's data is the hit's position. HitRowText builds
 * the text of a hit row from the text around the hit.
 */
#include "app/gui/dialogs/HelpSearch.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

// Adds a title only where it appears followed by a line break, with its position. In "Alarms\nred
// modem\nPorts\nblue modem\n" Ports starts at 17.
std::vector<ShownTopic> TopicsOf(const QString& shown) {
  std::vector<ShownTopic> topics;
  for (const QString& title : {QStringLiteral("Alarms"), QStringLiteral("Ports")}) {
    const int at = static_cast<int>(shown.indexOf(title + "\n"));
    if (at >= 0) topics.push_back({title, at});
  }
  return topics;
}

TEST(SearchHelp, TwoHitsUnderOneTitleGiveOneTopicRowAndTwoHitRows) {
  const QString shown = "Alarms\nA modem answers. The modem hangs up.\n";
  const auto rows = SearchHelp(shown, "MODEM", TopicsOf(shown));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].text, "Alarms");
  // The topic at position 0 gives ~0, which is -1, so a topic at the very start is still told
  // apart from a hit.
  EXPECT_EQ(rows[0].data, ~0);
  EXPECT_EQ(rows[1].data, shown.indexOf("modem"));
  EXPECT_EQ(rows[2].data, shown.lastIndexOf("modem"));
}

TEST(SearchHelp, HitsUnderTwoTitlesFollowTheirOwnTitles) {
  const QString shown = "Alarms\nred modem\nPorts\nblue modem\n";
  const auto rows = SearchHelp(shown, "modem", TopicsOf(shown));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].text, "Alarms");
  EXPECT_FALSE(rows[1].IsTopic());
  EXPECT_EQ(rows[2].text, "Ports");
  EXPECT_EQ(rows[2].data, ~static_cast<int>(shown.indexOf("Ports")));
}

// The Alarms topic gets no row because its only hit comes before it.
TEST(SearchHelp, AHitBeforeTheFirstTitleHasNoTopicRow) {
  const QString shown = "modem first\nAlarms\nmore\n";
  const auto rows = SearchHelp(shown, "modem", TopicsOf(shown));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].IsTopic());
}

// An empty word gives no rows, even though the text has a title.
TEST(SearchHelp, AnEmptyTextFindsNothing) { EXPECT_TRUE(SearchHelp("Alarms\n", "", {}).empty()); }

struct RowCase {
  const char* name;
  const char* shown;
  const char* wanted;
  const char* row;
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class HitRowTest : public ::testing::TestWithParam<RowCase> {};

// When the row is cut, up to 20 characters on each side of the hit are kept, with "..." where it
// was cut: in InsideASentence, "56789ABCDEFGHIJKLMN " is the 20 characters before "hit". A full
// stop or a line break before the hit starts the row there without dots, and a line break after it
// ends the row. Every row is indented by six blanks.
TEST_P(HitRowTest, ShowsTheTextAroundTheHit) {
  const QString shown = GetParam().shown;
  const QString wanted = GetParam().wanted;
  const int hit = static_cast<int>(shown.indexOf(wanted));
  EXPECT_EQ(HitRowText(shown, hit, static_cast<int>(wanted.size())), QString(GetParam().row));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HitRowTest,
    ::testing::Values(
        RowCase{"InsideASentence", "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN hit and twenty more characters",
                "hit", "      ...56789ABCDEFGHIJKLMN hit and twenty more cha..."},
        RowCase{"AfterAFullStop", "One sentence. hit then\nnext", "hit", "      hit then"},
        RowCase{"AtTheStartOfALine", "first line\nhit here\n", "hit", "      hit here"},
        RowCase{"AtTheStartOfTheText", "hit at the start", "hit", "      ...hit at the start..."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
