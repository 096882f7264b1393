// The support dialog's e-mail links come from the word files: only one plain address with at most
// a subject and a body reaches the desktop's mail program; a file, an option, another scheme, a
// second recipient or an attachment never does, nor a control byte hidden behind an escape (but a
// body's line breaks and tabs).
#include "app/gui/dialogs/MailtoLink.h"

#include <gtest/gtest.h>

#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/dialogs/LinkStatic.h"
#include "app/gui/dialogs/SupportText.h"

namespace korv {
namespace {

// One link text, and whether the support dialog's link may hand it to the desktop.
struct MailtoCase {
  const char* name;
  const char* url;
  bool opened;
};
void PrintTo(const MailtoCase& c, std::ostream* os) { *os << c.name; }

// Scheme and field names may be in any case. Subject and body may each come once and in any order,
// and each escape must be "%" and two hex digits. A body may hold an encoded CR LF pair or a tab,
// but not a lone CR or LF, a NUL or an escape byte. A subject may hold no control byte at all, not
// even a tab.
const MailtoCase kMailtoCases[] = {
    {"OnePlainAddress", "mailto:help@example.com", true},
    {"SubjectAndBody", "mailto:help@example.com?subject=Alarm%20help&body=x", true},
    {"BodyBeforeSubject", "mailto:help@example.com?body=Site%2012:%20no%20data&subject=Help", true},
    {"SchemeAndFieldsInCapitals", "MAILTO:Help.Desk+korvane@Example.COM?Subject=Help", true},
    {"SignsOfAnAddress", "mailto:o'neill!_~$*@example.com", true},
    {"APath", "mailto:/etc/passwd", false},
    {"AnOption", "mailto:-x", false},
    {"AnotherScheme", "mailto:https://evil.example", false},
    {"AnAttachment", "mailto:help@x?attach=/etc/passwd", false},
    {"AnAttachmentAfterTheSubject", "mailto:help@example.com?subject=Help&attach=/etc/passwd", false},
    {"AnAttachmentWithItsNameEncoded", "mailto:help@example.com?%61ttach=/etc/passwd", false},
    {"AnotherRecipientField", "mailto:help@example.com?cc=spy@evil.example", false},
    {"AnotherRecipientInThePath", "mailto:help@example.com,spy@evil.example", false},
    {"TheSubjectTwice", "mailto:help@example.com?subject=a&subject=b", false},
    {"AFieldWithoutValue", "mailto:help@example.com?subject", false},
    {"AnEmptyQuery", "mailto:help@example.com?", false},
    {"AnUnencodedBlankInTheBody", "mailto:help@example.com?body=two words", false},
    {"AnEqualsSignUnencodedInTheValue", "mailto:help@example.com?body=a=b", false},
    {"ACutEscape", "mailto:help@example.com?body=x%2", false},
    {"AnEscapeThatIsNoHex", "mailto:help@example.com?body=%zz", false},
    {"AFragment", "mailto:help@example.com#x", false},
    {"AnEncodedAddress", "mailto:help%40example.com", false},
    {"APathInTheLocalPart", "mailto:/etc/passwd@example.com", false},
    {"ANameInFront", "mailto:Help <help@example.com>", false},
    {"BlanksAround", "mailto: help@example.com", false},
    {"ALineBreak", "mailto:help@example.com\r\nattach=/etc/passwd", false},
    {"ALineBreakInTheBody", "mailto:help@example.com?body=Site%2012%0D%0ANo%20data", true},
    {"ATabInTheBody", "mailto:help@example.com?body=a%09b", true},
    {"AnEncodedLineBreakAndHeaderInTheSubject", "mailto:help@example.com?subject=x%0D%0ABcc:%20evil@example.test", false},
    {"AnEncodedLineFeedInTheSubject", "mailto:help@example.com?subject=x%0ABcc:%20evil@example.test", false},
    {"AnEncodedLineFeedInLowerCase", "mailto:help@example.com?subject=x%0aBcc:%20evil@example.test", false},
    {"AnEncodedNulInTheSubject", "mailto:help@example.com?subject=%00x", false},
    {"AnEncodedTabInTheSubject", "mailto:help@example.com?subject=a%09b", false},
    {"AnEncodedDeleteInTheSubject", "mailto:help@example.com?subject=a%7Fb", false},
    {"AnEncodedNulInTheBody", "mailto:help@example.com?body=a%00b", false},
    {"ALineFeedAloneInTheBody", "mailto:help@example.com?body=a%0ABcc:%20evil@example.test", false},
    {"ACarriageReturnAloneInTheBody", "mailto:help@example.com?body=a%0Db", false},
    {"AnEncodedEscapeByteInTheBody", "mailto:help@example.com?body=a%1Bb", false},
    {"NoDomain", "mailto:help@", false},
    {"NoAddress", "mailto:", false},
    {"NoScheme", "help@example.com", false},
    {"ASchemeAlike", "mailtox:help@example.com", false},
};

class MailtoLinkTest : public ::testing::TestWithParam<MailtoCase> {};

// IsPlainMailtoLink decides from the text alone, with no opener and no box.
TEST_P(MailtoLinkTest, IsJudgedByItsText) { EXPECT_EQ(IsPlainMailtoLink(GetParam().url), GetParam().opened); }

// The link control asks the same question before it hands the address on, and explains a refusal.
TEST_P(MailtoLinkTest, TheLinkOpensOnlyWhatIsAccepted) {
  test::RecordingOpener opener;
  test::RecordingBoxes boxes;
  CLinkStatic link(opener, boxes);
  // The text is read as UTF-8, and an accepted one must reach the opener as exactly this string.
  link.SetUrl(QString::fromUtf8(GetParam().url));
  link.OnClicked();
  // RecordingOpener keeps every text it was given, so an accepted link is opened once and
  // unchanged, and a refused one never reaches it.
  EXPECT_EQ(opener.opened, GetParam().opened ? std::vector<QString>{QString::fromUtf8(GetParam().url)}
                                             : std::vector<QString>{});
  // The link is marked as visited only when it was opened.
  EXPECT_EQ(link.Visited(), GetParam().opened);
  if (!GetParam().opened) {
    ASSERT_EQ(boxes.shown.size(), 1u);
    // A refusal shows exactly one box, with the text for a refused scheme.
    EXPECT_EQ(boxes.shown[0].text.toStdString(), LinkOpenErrorText(kLinkSchemeRefused));
  }
}

// Each case is named after its name field, so a failing case shows which link it was.
INSTANTIATE_TEST_SUITE_P(Links, MailtoLinkTest, ::testing::ValuesIn(kMailtoCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
