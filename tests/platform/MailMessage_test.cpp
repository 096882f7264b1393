// The pieces of an alarm e-mail: header values, subject words, quoted-printable lines, the date,
// and the XML text of the error report.

#include "platform/MailMessage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/MailErrorReport.h"

namespace korv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Splits text at each CR LF and returns the pieces without their terminators. A tail that does not
// end with CR LF is dropped and fails the calling test, so "a\r\nb" gives {"a"} and a failure
// because start stops at 3 of 4.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text must end with CR LF";
  return lines;
}

TEST(CleanHeaderValue, DropsLineBreaksAndControls) {
  EXPECT_EQ(CleanHeaderValue("a\r\nb\nc\rd"), "abcd");
  // The length 8 is given because the literal holds a NUL, which would otherwise end the string
  // after "x". The NUL and DEL vanish while the tab turns into a space.
  EXPECT_EQ(CleanHeaderValue(std::string("x\0y\x7Fz\tw", 8)), "xyz w");
  EXPECT_EQ(CleanHeaderValue("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(AddressOnly, TakesTheBracketedAddress) {
  EXPECT_EQ(AddressOnly("  op@example.test "), "op@example.test");
  EXPECT_EQ(AddressOnly("Control Room <room@example.test>"), "room@example.test");
  // An opening bracket without its close still yields the text after it.
  EXPECT_EQ(AddressOnly("<open@example.test"), "open@example.test");
}

TEST(EncodeSubject, PlainAsciiStaysAndEverythingElseIsEncodedInShortLines) {
  EXPECT_EQ(EncodeSubject("ABC_123, ch 2, High"), "ABC_123, ch 2, High");
  EXPECT_EQ(EncodeSubject("caf\xC3\xA9"), "=?UTF-8?B?Y2Fmw6k=?=");
  // Text that merely looks like an encoded word is encoded itself, so a reader cannot take it for
  // one.
  EXPECT_EQ(EncodeSubject("=?not a word?="), "=?UTF-8?B?PT9ub3QgYSB3b3JkPz0=?=");

  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "\xE2\x82\xAC";  // 40 euro signs of 3 bytes
  // 40 × 3 = 120 bytes need 160 Base64 characters, more than one line can hold, so the result must
  // be folded. CR LF is appended only so that Lines accepts the last piece.
  const std::vector<std::string> lines = Lines(EncodeSubject(longText) + "\r\n");
  ASSERT_GT(lines.size(), 1u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size() + 9, 78u) << lines[i];  // room for "Subject: "
    // Only the continuation lines start with the folding blank.
    EXPECT_EQ(lines[i][0] == ' ', i > 0);
  }
}

TEST(QuotedPrintable, LinesStayShortAndDecodeBack) {
  // Two hundred letters force soft breaks, and the body also holds a non-ASCII pair, an '=' and a
  // line that ends in a blank, each of which must be encoded.
  const std::string body = std::string(200, 'a') + " \xC3\xA9=\n\nend \n";
  const std::string qp = QuotedPrintable(body);
  for (const std::string& line : Lines(qp)) {
    EXPECT_LE(line.size(), 76u);
    // A line ending in whitespace could lose it in transit, so a trailing blank must appear as
    // =20, as the "end " line checks.
    EXPECT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t')) << line;
  }
  EXPECT_THAT(qp, HasSubstr("=C3=A9=3D\r\n"));
  EXPECT_THAT(qp, HasSubstr("\r\nend=20\r\n"));
  // An empty body still ends with CR LF, and a CR LF already in the text is not doubled.
  EXPECT_EQ(QuotedPrintable(""), "\r\n");
  EXPECT_EQ(QuotedPrintable("one\r\ntwo"), "one\r\ntwo\r\n");
}

TEST(MailDate, EnglishNamesAndTheZoneOffset) {
  // TZ is process-wide, so its old value, or its absence, is saved here and put back at the end.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // The same instant reads one hour ahead of UTC in winter time; the second instant falls in
  // summer time and so carries +0200.
  EXPECT_EQ(MailDate(1773014400), "Mon, 09 Mar 2026 01:00:00 +0100");
  EXPECT_EQ(MailDate(1784000000), "Tue, 14 Jul 2026 05:33:20 +0200");
  // A half-hour offset west of UTC checks both the minutes and the minus sign of the zone.
  setenv("TZ", "NST3:30", 1);
  tzset();
  EXPECT_EQ(MailDate(1773014400), "Sun, 08 Mar 2026 20:30:00 -0330");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// The subject and body hold single bytes above 0x7F that must come out as two-byte UTF-8, and the
// body's lone LF must become CR LF.
TEST(ComposeMessage, DeclaresUtf8AndEndsEveryLineWithCrLf) {
  const std::string message =
      ComposeMessage({"from@example.test", "to@example.test", "S\xE9", "Caf\xE9\nline"}, 1773014400);
  EXPECT_THAT(message, HasSubstr("\r\nContent-Type: text/plain; charset=UTF-8\r\n"));
  EXPECT_THAT(message, HasSubstr("\r\nContent-Transfer-Encoding: quoted-printable\r\n"));
  EXPECT_THAT(message, HasSubstr("\r\nSubject: =?UTF-8?B?U8Op?=\r\n"));
  EXPECT_THAT(message, HasSubstr("\r\n\r\nCaf=C3=A9\r\nline\r\n"));
  // No LF may stand without a CR before it anywhere in the message.
  EXPECT_THAT(message, Not(::testing::ContainsRegex("[^\r]\n")));
}

TEST(XmlText, EscapesMarkupAndRepairsBytes) {
  EXPECT_EQ(XmlText("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
  // CR LF shortens to LF, control bytes are dropped, and each byte that is not valid UTF-8 becomes
  // U+FFFD, so the rejected three-byte sequence on the last line gives three replacements.
  EXPECT_EQ(XmlText("535 bad\r\nnext"), "535 bad\nnext");
  EXPECT_EQ(XmlText(std::string("\x01\x00x", 3)), "x");
  EXPECT_EQ(XmlText("\xE9t\xC3\xA9"), "\xEF\xBF\xBDt\xC3\xA9");  // a stray byte becomes U+FFFD
  EXPECT_EQ(XmlText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(MailErrorXml, HoldsEveryFieldEscaped) {
  MailErrorReport report;
  report.time = 1773014400;
  report.host = "mail<&>.example.test";
  report.port = 587;
  report.error = "Login denied";
  report.code = 67;
  report.serverReply = "535 5.7.8 <no>\r\n";
  // The reply's CR LF is kept as LF inside serverReply, and the host's markup characters are
  // escaped like any other field.
  const std::string xml = MailErrorXml(report);
  EXPECT_THAT(xml, HasSubstr("<host>mail&lt;&amp;&gt;.example.test</host>"));
  EXPECT_THAT(xml, HasSubstr("<port>587</port>"));
  EXPECT_THAT(xml, HasSubstr("<error>Login denied</error>"));
  EXPECT_THAT(xml, HasSubstr("<code>67</code>"));
  EXPECT_THAT(xml, HasSubstr("<serverReply>535 5.7.8 &lt;no&gt;\n</serverReply>"));
}

}  // namespace
}  // namespace korv
