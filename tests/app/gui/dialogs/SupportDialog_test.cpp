/*
 * Tests the technical-support pieces. ReadSupportText turns the support text file into CR LF lines
 * within a size limit, and LinkOpenErrorText maps an open error code to a warning text.
 * CLinkStatic colours, underlines and opens a link through an opener and message boxes that only
 * record what they were asked to do. CSupportDlg turns its three addresses into links and shows
 * the picture and the text box only when their files are present. The LinkTest fixture starts the
 * GUI application, and the loops clear the recorded lists before each case so that the counts
 * cover one click only.
 */
#include "app/gui/dialogs/SupportDialog.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPlainTextEdit>

#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/dialogs/LinkStatic.h"
#include "app/gui/dialogs/SupportText.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

TEST(SupportText, ReadsOneLinePerFileLineEndedByCrLf) {
  test::ScratchFolder dir;
  // The last line has no ending at all. A CR LF, a lone CR and a lone LF each end one line, and
  // each line comes back ending in CR LF. The file is found under this upper-case name and under
  // the lower-case one used below.
  dir.Write("TECHSPRT.TXT", "First line\r\nSecond\rline\nThird");
  EXPECT_EQ(ReadSupportText(dir.Path()), "First line\r\nSecond\r\nThird\r\n");
}

TEST(SupportText, LongLinesComeInPiecesAndTheTextStopsGrowingAtItsLimit) {
  test::ScratchFolder dir;
  std::string lines;
  for (int i = 0; i < 7; ++i) lines += std::string(253, 'b') + "\n";
  // The 300-character line first comes back in two pieces, of 254 and 46 characters.
  dir.Write("techsprt.txt", std::string(300, 'a') + "\n" + lines + "short\n");
  const std::string text = ReadSupportText(dir.Path());
  // 254 + 2 and 46 + 2 characters, six lines of 253 + 2; the seventh would pass 1,999 and is
  // left out, the short line after it still fits.
  std::string kept;
  for (int i = 0; i < 6; ++i) kept += std::string(253, 'b') + "\r\n";
  // The lengths are 256 + 48 + 6 × 255 = 1,834. A seventh b line would add 255 and reach 2,089,
  // but "short" plus CR LF adds only 7, giving 1,841.
  EXPECT_EQ(text, std::string(254, 'a') + "\r\n" + std::string(46, 'a') + "\r\n" + kept + "short\r\n");
  EXPECT_LE(text.size(), kSupportTextMax);
}

TEST(SupportText, AMissingFileGivesAnEmptyText) {
  test::ScratchFolder dir;
  // A missing file is no error; it just gives an empty string.
  EXPECT_EQ(ReadSupportText(dir.Path()), "");
}

// name labels the test, code is the value passed in, and reason is the expected text after the
// fixed "Unable to open hyperlink" prefix.
struct ErrorCase {
  const char* name;
  int code;
  const char* reason;
};
// PrintTo makes gtest print the case's name in failures instead of its raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class LinkErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LinkErrorTest, ExplainsTheReason) {
  EXPECT_EQ(LinkOpenErrorText(GetParam().code), std::string("Unable to open hyperlink:\n\n") + GetParam().reason);
}

// Four listed codes get their own texts, and the sharing-violation text ends in a space that must
// match. The unlisted 99 checks that any other code is quoted by number.
INSTANTIATE_TEST_SUITE_P(Codes, LinkErrorTest,
                         ::testing::Values(ErrorCase{"OutOfMemory", 0, "The operating system is out\nof memory or resources."},
                                           ErrorCase{"FileNotFound", 2, "The specified file was not found."},
                                           ErrorCase{"SharingViolation", 26, "A sharing violation occurred. "},
                                           ErrorCase{"NoProgramForTheAddress", 31, "There is no program set up to open\nthis web or e-mail address."},
                                           ErrorCase{"Unknown", 99, "Unknown Error (99) occurred."}),
                         [](const auto& info) { return std::string(info.param.name); });

class LinkTest : public ::testing::Test {
 protected:
  // The application object must exist before any link widget is built.
  void SetUp() override { test::GuiApp(); }
  test::RecordingOpener opener_;
  test::RecordingBoxes boxes_;
};

TEST_F(LinkTest, UnderTheMouseItIsRedAndUnderlinedAndAfterwardsPurpleOnceOpened) {
  CLinkStatic link(opener_, boxes_);
  link.setText("site");
  link.SetUrl("https://example.test/");
  EXPECT_EQ(link.TextColour(), CLinkStatic::kLinkColour);
  // A mouse move at (2, 2), inside the link, starts the hover.
  QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&link, &move);
  EXPECT_TRUE(link.Over());
  EXPECT_TRUE(link.font().underline());
  EXPECT_EQ(link.palette().color(QPalette::WindowText), CLinkStatic::kHoverColour);
  // One click opens the URL once through the opener and marks the link visited. After that the
  // underline goes and the colour turns to the visited one.
  link.OnClicked();
  ASSERT_EQ(opener_.opened.size(), 1u);
  EXPECT_EQ(opener_.opened[0], "https://example.test/");
  EXPECT_TRUE(link.Visited());
  EXPECT_FALSE(link.font().underline());
  EXPECT_EQ(link.TextColour(), CLinkStatic::kVisitedColour);
}

TEST_F(LinkTest, TheHoverEndsByItsTimerWhenTheMouseIsElsewhere) {
  CLinkStatic link(opener_, boxes_);
  link.setText("site");
  link.SetUrl({});
  // The link is moved far off screen so that the real mouse is not over it. The sent move still
  // sets the hover, which only the hover timer can then end.
  link.move(-5000, -5000);
  QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&link, &move);
  ASSERT_TRUE(link.Over());
  // Waiting three timer periods lets the timer tick at least once.
  test::WaitMs(CLinkStatic::kHoverTimerMs * 3);
  EXPECT_FALSE(link.Over());
  EXPECT_EQ(link.TextColour(), CLinkStatic::kLinkColour);
}

TEST_F(LinkTest, EmptyTextShowsTheUrlAndAnEmptyUrlOpensTheText) {
  CLinkStatic noText(opener_, boxes_);
  // With no text set, the link shows its URL both as its text and as its tooltip.
  noText.SetUrl("mailto:help@example.test");
  EXPECT_EQ(noText.text(), "mailto:help@example.test");
  EXPECT_EQ(noText.toolTip(), "mailto:help@example.test");
  CLinkStatic noUrl(opener_, boxes_);
  noUrl.setText("https://text.example.test/");
  // With an empty URL, the link's text is taken as the URL.
  noUrl.SetUrl({});
  EXPECT_EQ(noUrl.Url(), "https://text.example.test/");
}

// The links are web and e-mail addresses: the box says that nothing opens such an address, not
// that a file's extension has no program.
TEST_F(LinkTest, AFailedOpenExplainsWhyAndLeavesTheLinkUnvisited) {
  // Every open now fails with the no-association code.
  opener_.result = kLinkNoAssociation;
  for (const char* url : {"mailto:x@example.test", "https://korvane.example/support"}) {
    SCOPED_TRACE(url);
    boxes_.shown.clear();
    CLinkStatic link(opener_, boxes_);
    link.SetUrl(url);
    link.OnClicked();
    EXPECT_FALSE(link.Visited());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].kind, "warning");
    EXPECT_EQ(boxes_.shown[0].text,
              "Unable to open hyperlink:\n\nThere is no program set up to open\nthis web or e-mail address.");
  }
}

// The addresses come from the word files: only web and e-mail addresses reach the desktop.
TEST_F(LinkTest, OnlyWebAndMailAddressesAreOpened) {
  // Schemes are accepted in either case. Only http, https and mailto open, and an https with no
  // host or a mailto with no address is still refused.
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://korvane.example/support", true},
      {"HTTP://KORVANE.EXAMPLE", true},
      {"mailto:help@korvane.example", true},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"smb://server/share/setup.exe", false},
      {"ftp://korvane.example/", false},
      {"data:text/html,<b>x</b>", false},
      {"korvane.example", false},
      {"https:///no-host", false},
      {"mailto:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    opener_.opened.clear();
    boxes_.shown.clear();
    CLinkStatic link(opener_, boxes_);
    link.SetUrl(QString::fromUtf8(c.url));
    // OnClicked follows IsOpenableLink. An openable URL is opened once and marked visited; any
    // other leaves the link unvisited and shows exactly one box.
    EXPECT_EQ(IsOpenableLink(link.Url()), c.opened);
    link.OnClicked();
    EXPECT_EQ(opener_.opened.size(), c.opened ? 1u : 0u);
    EXPECT_EQ(link.Visited(), c.opened);
    if (!c.opened) {
      ASSERT_EQ(boxes_.shown.size(), 1u);
      EXPECT_EQ(boxes_.shown[0].text,
                "Unable to open hyperlink:\n\nOnly web (http, https) and e-mail (mailto)\naddresses are opened.");
    }
  }
}

TEST_F(LinkTest, TheSupportDialogLinksTheWebAddressAndTheTwoMailAddresses) {
  test::ScratchFolder dir;
  dir.Write("techsprt.txt", "Call us on weekdays.\n");
  // The dialog gets a title, three labels and three addresses. The two bare mail addresses get
  // mailto: put before their URL, while their shown text stays as given.
  CSupportDlg dialog({"Technical Support", {"Web:", "Help:", "Sales:"}, {"https://example.test", "help@example.test", "sales@example.test"}},
                     dir.Path(), opener_, boxes_);
  dialog.SetFooterText("Water network telemetry");
  EXPECT_EQ(dialog.Link(0)->Url(), "https://example.test");
  EXPECT_EQ(dialog.Link(1)->Url(), "mailto:help@example.test");
  EXPECT_EQ(dialog.Link(2)->Url(), "mailto:sales@example.test");
  EXPECT_EQ(dialog.Link(1)->text(), "help@example.test");
  // The dialog's text keeps the file's single LF, unlike the CR LF form that ReadSupportText
  // returns.
  EXPECT_EQ(dialog.SupportText(), "Call us on weekdays.\n");
  EXPECT_FALSE(dialog.HasPicture());
}

// A null supportText means that no file is written. textShown is whether the text box should be
// visible.
struct SupportFilesCase {
  const char* name;
  bool picture;
  const char* supportText;  // techsprt.txt, or none
  bool textShown;
};
void PrintTo(const SupportFilesCase& c, std::ostream* os) { *os << c.name; }

// This deriving gives the parameterised cases LinkTest's application start, opener and boxes.
class SupportFiles : public LinkTest, public ::testing::WithParamInterface<SupportFilesCase> {};

// splash.bmp shows in the picture area and techsprt.txt in its box; a missing file leaves its
// place plain (the dialog's background, no empty panel or box).
TEST_P(SupportFiles, EachShowsWhenItIsThereAndLeavesItsPlacePlainWhenNot) {
  test::ScratchFolder dir;
  if (GetParam().picture) test::WriteSplashBitmap(dir.Path());
  if (GetParam().supportText) dir.Write("techsprt.txt", GetParam().supportText);
  CSupportDlg dialog({"Technical Support", {"Web:", "Help:", "Sales:"}, {"https://example.test", "help@example.test", "sales@example.test"}},
                     dir.Path(), opener_, boxes_);
  EXPECT_EQ(dialog.HasPicture(), GetParam().picture);
  // PictureAreaShould gives the colours expected with or without a picture, so a missing picture
  // must leave the dialog's plain background.
  EXPECT_EQ(test::PictureAreaColours(dialog), test::PictureAreaShould(dialog, GetParam().picture));
  EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("supportText")->isVisible(), GetParam().textShown);
}

// BlankLinesOnly holds only empty and space lines, and hides the text box just as a missing file
// does.
INSTANTIATE_TEST_SUITE_P(Files, SupportFiles,
                         ::testing::Values(SupportFilesCase{"Neither", false, nullptr, false},
                                           SupportFilesCase{"PictureOnly", true, nullptr, false},
                                           SupportFilesCase{"TextOnly", false, "Call us on weekdays.\r\n", true},
                                           SupportFilesCase{"Both", true, "Call us on weekdays.\r\n", true},
                                           SupportFilesCase{"BlankLinesOnly", true, "\r\n  \r\n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
