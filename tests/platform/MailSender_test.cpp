// Alarm e-mails to a real SMTP server on 127.0.0.1: what arrives, AUTH, a server that is down
// or stalled, and texts that try to add headers or recipients.

#include "platform/MailSender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <sstream>

#include "platform/MailMessage.h"
#include "store/text/Cp1252.h"
#include "platform/support/SmtpTestServer.h"

namespace korv {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Each test that logs in uses this password, and no report may ever contain it.
constexpr const char* kPassword = "s3cret-P4ss";

// Reads in binary mode so CR LF survives; a missing file reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The headers of a raw message, unfolded, and its body.
struct Parsed {
  // Header lines, with their folded continuations joined onto them.
  std::vector<std::string> headers;
  std::string body;
};

// Splits at the first blank line. What comes before it is cut into lines and unfolded, a line
// starting with a blank being appended to the one before with its blank kept. Without a blank line
// the whole text is taken as headers and the body is empty.
Parsed Parse(const std::string& raw) {
  Parsed p;
  const std::size_t split = raw.find("\r\n\r\n");
  std::istringstream head(raw.substr(0, split));
  for (std::string line; std::getline(head, line);) {
    // getline splits at LF only, so the CR of each CR LF is removed here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == ' ' && !p.headers.empty()) {
      p.headers.back() += line;
    } else {
      p.headers.push_back(line);
    }
  }
  p.body = split == std::string::npos ? "" : raw.substr(split + 4);
  return p;
}

// Returns the value of the first header whose line starts with the exact, case-sensitive name
// followed by ": ". The "<missing>" marker lets tests check that a header is absent.
std::string Header(const Parsed& p, const std::string& name) {
  for (const std::string& h : p.headers) {
    if (h.rfind(name + ": ", 0) == 0) return h.substr(name.size() + 2);
  }
  return "<missing>";
}

// An '=' followed by CR LF is a soft line break and is dropped. Any other '=' takes the next two
// hex digits as one byte, so "=C3" gives 0xC3. All other characters, CR LF included, pass
// unchanged.
std::string DecodeQuotedPrintable(const std::string& qp) {
  std::string out;
  for (std::size_t i = 0; i < qp.size(); ++i) {
    if (qp[i] != '=') {
      out += qp[i];
    } else if (qp.compare(i + 1, 2, "\r\n") == 0) {
      i += 2;
    } else {
      out += static_cast<char>(std::stoi(qp.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

// Collects six bits per alphabet character and emits a byte, the oldest eight bits, whenever eight
// or more are held. '=' padding and any character outside the alphabet are skipped, so four
// characters give 24 bits and three bytes. Bits shifted out of the unsigned store have already
// been emitted.
std::string DecodeBase64(const std::string& text) {
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    const std::size_t v = abc.find(c);
    if (v == std::string::npos) continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    if ((count += 6) >= 8) out += static_cast<char>((bits >> (count -= 8)) & 0xFF);
  }
  return out;
}

// Each "=?UTF-8?B?...?=" word of a header, decoded and joined.
std::string DecodeEncodedWords(const std::string& value) {
  std::string out;
  // Each search resumes at the "?=" of the word before, so only the Base64 inside the markers is
  // kept and the folding blanks between words fall away.
  for (std::size_t at = value.find("=?UTF-8?B?"); at != std::string::npos; at = value.find("=?UTF-8?B?", at)) {
    const std::size_t end = value.find("?=", at + 10);
    out += DecodeBase64(value.substr(at + 10, end - at - 10));
    at = end;
  }
  return out;
}

// Options for a test server that asks for this login; the other options keep their defaults.
test::SmtpTestOptions WithLogin(const std::string& user, const std::string& password) {
  test::SmtpTestOptions options;
  options.user = user;
  options.password = password;
  return options;
}

// Each test runs in its own current folder, where emailerror.xml lands.
class MailSenderTest : public ::testing::Test {
 protected:
  // Without a path set, the report goes to the current folder, so each test moves into a fresh
  // temporary folder, which is where ErrorXml looks.
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    dir_ = test::MakeTempFolder("mailsend");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  // The old folder is restored before the temporary one is removed, so the process is not left
  // inside a deleted folder.
  void TearDown() override {
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    fs::remove_all(dir_);
  }

  static MailServerSettings Server(int port) {
    MailServerSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.fromAddress = "alarms@korvane.test";
    return s;
  }
  // With the user "alarmuser" and kPassword.
  static MailServerSettings LoggedIn(int port) {
    MailServerSettings s = Server(port);
    s.authenticate = true;
    s.user = "alarmuser";
    s.password = kPassword;
    return s;
  }
  static MailLimits Limits(std::chrono::milliseconds connect, std::chrono::milliseconds total) {
    MailLimits limits;
    limits.connect = connect;
    limits.total = total;
    return limits;
  }
  static MailLimits FastLimits() { return Limits(5s, 10s); }  // ample for a working server
  // Empty when no report was written.
  std::string ErrorXml() const { return ReadFile(dir_ / kMailErrorFile); }

  // A server that logs in over TLS only, with a certificate of its own that the limits trust.
  test::SmtpTestOptions TlsLogin(const std::string& password) {
    // EXPECT is used rather than ASSERT because ASSERT cannot stand in a function that returns a
    // value.
    const fs::path cert = dir_ / "server.pem";
    const fs::path key = dir_ / "server.key";
    EXPECT_TRUE(test::MakeSelfSignedCertificate(cert, key)) << "openssl is needed for this test";
    return {"alarmuser", password, cert.string(), key.string()};
  }
  // Trusts the certificate that TlsLogin writes, so TlsLogin must have run earlier in the same
  // test.
  MailLimits TrustingLimits() const {
    MailLimits limits = FastLimits();
    limits.caFile = (dir_ / "server.pem").string();
    return limits;
  }

  fs::path dir_;
  std::string oldCwd_;
};

// The body mixes LF line ends, two blanks in a row, single bytes above 0x7F, a line holding only a
// dot and one starting with two dots. A lone dot would end the DATA phase if sent as it stands,
// and the expected text shows every line arriving unchanged apart from CR LF and UTF-8.
TEST_F(MailSenderTest, PlainSendArrivesAsUtf8) {
  test::SmtpTestServer server;
  ASSERT_NE(server.port(), 0) << "the SMTP test server did not start";
  CMailSender sender(Server(server.port()), FastLimits());
  const std::string body = "Korvane 1.0\n\nSite  ABC_123 : Caf\xE9 \x80 pump\n.\n..dots\n";
  ASSERT_TRUE(sender.SendAlarmEmail("operator@example.test", "ABC_123, ch 2, High level", body));
  EXPECT_TRUE(sender.Succeeded());

  const auto mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].mailFrom, "alarms@korvane.test");
  EXPECT_EQ(mails[0].rcptTo, "operator@example.test");
  // An empty login means no AUTH took place.
  EXPECT_EQ(mails[0].login, "");
  EXPECT_FALSE(mails[0].tls);  // the server offers no STARTTLS: plain text is taken
  const Parsed p = Parse(mails[0].raw);
  // The address headers carry the bare address in angle brackets.
  EXPECT_EQ(Header(p, "From"), "<alarms@korvane.test>");
  EXPECT_EQ(Header(p, "To"), "<operator@example.test>");
  EXPECT_EQ(Header(p, "Subject"), "ABC_123, ch 2, High level");
  EXPECT_EQ(Header(p, "Content-Type"), "text/plain; charset=UTF-8");
  EXPECT_EQ(Header(p, "MIME-Version"), "1.0");
  EXPECT_THAT(Header(p, "Date"), ::testing::MatchesRegex("[A-Z][a-z][a-z], [0-9][0-9] .*"));
  EXPECT_EQ(DecodeQuotedPrintable(p.body),
            "Korvane 1.0\r\n\r\nSite  ABC_123 : Caf\xC3\xA9 \xE2\x82\xAC pump\r\n.\r\n..dots\r\n");
  // A send that succeeds writes no report.
  EXPECT_FALSE(fs::exists(dir_ / kMailErrorFile));
}

TEST_F(MailSenderTest, NonAsciiSubjectTravelsAsEncodedWords) {
  test::SmtpTestServer server;
  ASSERT_NE(server.port(), 0);
  CMailSender sender(Server(server.port()), FastLimits());
  // The literal is split after \xFC because "b" and "e" are hex digits and would otherwise be read
  // into the same escape. The sixty x's make the subject long enough to need several encoded
  // words.
  const std::string subject = "Druck \xFC" "ber Grenze \x96 " + std::string(60, 'x') + " \xE9nd";
  ASSERT_TRUE(sender.SendAlarmEmail("op@example.test", subject, "body"));
  const auto mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  const std::string value = Header(Parse(mails[0].raw), "Subject");
  EXPECT_THAT(value, HasSubstr("=?UTF-8?B?"));
  // The decoded words equal the subject converted from Cp1252, so the conversion comes before the
  // encoding.
  EXPECT_EQ(DecodeEncodedWords(value), Cp1252ToUtf8(subject));
}

TEST_F(MailSenderTest, AuthenticatesWithUserAndPassword) {
  // The server insists on TLS before the login, and the limits trust its certificate.
  test::SmtpTestServer server(TlsLogin(kPassword));
  ASSERT_NE(server.port(), 0);
  MailServerSettings settings = LoggedIn(server.port());
  CMailSender sender(settings, TrustingLimits());
  ASSERT_TRUE(sender.SendAlarmEmail("op@example.test", "s", "b"));
  const auto mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].login, "alarmuser");
  EXPECT_TRUE(mails[0].tls);
}

// Anyone on the path can strip a server's STARTTLS offer or answer it with 454: with a user and
// password configured that ends the send before the login, so nothing secret goes out in clear.
// Without them the e-mail still goes, in plain text when the server offers nothing better.
TEST_F(MailSenderTest, WithAUserAndPasswordTheMailGoesOverTlsOrNotAtAll) {
  // With no certificate in the options the server offers no STARTTLS. refuseStartTls makes it
  // offer STARTTLS and answer 454 instead, as the case names say.
  struct Case {
    const char* name;
    bool refuseStartTls;
    bool credentials;
    bool sent;
  } cases[] = {
      {"no STARTTLS offered, with credentials", false, true, false},
      {"STARTTLS answered 454, with credentials", true, true, false},
      {"no STARTTLS offered, without credentials", false, false, true},
      {"STARTTLS answered 454, without credentials", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed so that each case reads only its own report.
    fs::remove(dir_ / kMailErrorFile);
    test::SmtpTestOptions options = c.credentials ? WithLogin("alarmuser", kPassword) : test::SmtpTestOptions{};
    options.refuseStartTls = c.refuseStartTls;
    test::SmtpTestServer server(options);
    ASSERT_NE(server.port(), 0);
    CMailSender sender(c.credentials ? LoggedIn(server.port()) : Server(server.port()), FastLimits());
    EXPECT_EQ(sender.SendAlarmEmail("op@example.test", "s", "b"), c.sent);
    EXPECT_EQ(server.Messages().size(), c.sent ? 1u : 0u);
    // In all four cases no AUTH line reached the server, including the cases that send.
    EXPECT_TRUE(server.AuthCommands().empty()) << "no AUTH line reached the server";
    if (c.credentials) {
      // Only a send with credentials is refused, so only then is there a report to read.
      const std::string xml = ErrorXml();
      EXPECT_THAT(xml, HasSubstr("did not take up TLS")) << xml;
      EXPECT_THAT(xml, HasSubstr("<code>64</code>"));  // TLS required and not had
      EXPECT_THAT(xml, Not(HasSubstr(kPassword)));
    }
  }
}

// The server expects another password, so the login is refused with 535. The report must carry
// that reply but neither the plain nor the Base64 form of kPassword.
TEST_F(MailSenderTest, WrongPasswordFailsAndTheReportKeepsThePasswordOut) {
  test::SmtpTestServer server(TlsLogin("the-right-one"));
  ASSERT_NE(server.port(), 0);
  MailServerSettings settings = LoggedIn(server.port());
  CMailSender sender(settings, TrustingLimits());
  EXPECT_FALSE(sender.SendAlarmEmail("op@example.test", "s", "b"));
  // Succeeded agrees with the false return.
  EXPECT_FALSE(sender.Succeeded());
  EXPECT_TRUE(server.Messages().empty());
  const std::string xml = ErrorXml();
  EXPECT_THAT(xml, HasSubstr("<serverReply>"));
  EXPECT_THAT(xml, HasSubstr("535"));  // the server's authentication refusal
  EXPECT_THAT(xml, Not(HasSubstr(kPassword)));
  EXPECT_THAT(xml, Not(HasSubstr("czNjcmV0LVA0c3M")));  // the password in base64
}

// The first sender trusts the server's own certificate through caFile. The second keeps the
// default trust, which the self-signed certificate does not meet.
TEST_F(MailSenderTest, StartTlsIsTakenWhenOfferedAndTheCertificateIsChecked) {
  const fs::path cert = dir_ / "server.pem";
  const fs::path key = dir_ / "server.key";
  ASSERT_TRUE(test::MakeSelfSignedCertificate(cert, key)) << "openssl is needed for this test";
  test::SmtpTestServer server({"alarmuser", kPassword, cert.string(), key.string()});
  ASSERT_NE(server.port(), 0);
  MailServerSettings settings = LoggedIn(server.port());

  MailLimits trusting = FastLimits();
  trusting.caFile = cert.string();
  CMailSender sender(settings, trusting);
  ASSERT_TRUE(sender.SendAlarmEmail("op@example.test", "over TLS", "body"));
  const auto mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_TRUE(mails[0].tls);
  EXPECT_EQ(mails[0].login, "alarmuser");

  // A certificate that the machine does not trust is refused before the password is sent.
  CMailSender untrusting(settings, FastLimits());
  EXPECT_FALSE(untrusting.SendAlarmEmail("op@example.test", "s", "b"));
  // Still only the one message from the first send, since the refused sender delivered nothing.
  EXPECT_EQ(server.Messages().size(), 1u);
  EXPECT_THAT(ErrorXml(), HasSubstr("<code>60</code>"));
}

// A relay with a certificate of its own (self-signed or from a private CA) that the machine does
// not trust: without credentials nothing secret is at stake, so the alarm goes, encrypted; with
// them the connection ends before the AUTH command and nothing arrives.
TEST_F(MailSenderTest, ARelaysOwnCertificateCarriesMailWithoutCredentialsButNoLogin) {
  struct Case {
    const char* name;
    bool credentials;
    bool sent;
  } cases[] = {
      {"without credentials: sent over TLS", false, true},
      {"with credentials: refused before the login", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / kMailErrorFile);
    test::SmtpTestOptions options = TlsLogin(kPassword);  // STARTTLS offered and required
    // With user and password emptied, the server still offers and requires STARTTLS but asks for
    // no login.
    if (!c.credentials) options.user = options.password = "";
    test::SmtpTestServer server(options);
    ASSERT_NE(server.port(), 0);
    // Neither sender is given the certificate in caFile, so in both cases the sender does not
    // trust it.
    CMailSender sender(c.credentials ? LoggedIn(server.port()) : Server(server.port()), FastLimits());
    EXPECT_EQ(sender.SendAlarmEmail("op@example.test", "s", "b"), c.sent);
    const auto mails = server.Messages();
    ASSERT_EQ(mails.size(), c.sent ? 1u : 0u);
    EXPECT_TRUE(server.AuthCommands().empty()) << "no AUTH line reached the server";
    if (c.sent) {
      // The untrusted certificate still carried the mail encrypted, with no login and no report.
      EXPECT_TRUE(mails[0].tls);
      EXPECT_EQ(mails[0].login, "");
      EXPECT_FALSE(fs::exists(dir_ / kMailErrorFile));
    } else {
      EXPECT_THAT(ErrorXml(), HasSubstr("<code>60</code>"));  // the certificate was not trusted
      EXPECT_THAT(ErrorXml(), Not(HasSubstr(kPassword)));
    }
  }
}

TEST_F(MailSenderTest, ServerDownFailsQuicklyAndWritesTheReport) {
  test::RefusingPort down;
  MailServerSettings settings = LoggedIn(down.port());
  CMailSender sender(settings);  // the program's own limits
  // A fixed clock makes the report's time element predictable.
  sender.SetClock([] { return std::time_t{1773014400}; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sender.SendAlarmEmail("op@example.test", "s", "b"));
  // A refused connection ends at once instead of waiting out the connect limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

  const std::string xml = ErrorXml();
  EXPECT_THAT(xml, HasSubstr("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  EXPECT_THAT(xml, HasSubstr("<host>127.0.0.1</host>"));
  EXPECT_THAT(xml, HasSubstr("<port>" + std::to_string(down.port()) + "</port>"));
  EXPECT_THAT(xml, HasSubstr("<time>2026-03-09T00:00:00+00:00</time>"));
  EXPECT_THAT(xml, HasSubstr("<code>7</code>"));  // could not connect
  EXPECT_THAT(xml, Not(HasSubstr(kPassword)));
  // LastError carries the same code as the report.
  EXPECT_EQ(sender.LastError().code, 7);
}

// A server that stops answering holds the send no longer than the limits: before its greeting
// the connect limit ends it, after the text the total limit, and a silence after the message
// was taken (at QUIT) is not waited for at all.
TEST_F(MailSenderTest, StalledServersAreGivenUpWithinTheLimits) {
  using StallAt = test::SilentServer::StallAt;
  // In Greeting the server never greets, so the 500 ms connect limit ends the send after at least
  // 450 ms. In EndOfData it stalls after the text, so the 1500 ms total limit ends it after at
  // least 1400 ms, with "354 go ahead" as the last reply. In Quit the mail is sent and the send
  // must end within 4 s though 20 s are allowed. An empty lastReply asks only that a report
  // exists, while nullptr skips the report check.
  struct Case {
    StallAt at;
    std::chrono::milliseconds connect, total;
    bool sent;
    std::chrono::milliseconds atLeast, atMost;
    const char* lastReply;
  } cases[] = {
      {StallAt::Greeting, 500ms, 1500ms, false, 450ms, 3000ms, ""},
      {StallAt::EndOfData, 500ms, 1500ms, false, 1400ms, 4000ms, "354 go ahead"},
      {StallAt::Quit, 500ms, 20000ms, true, 0ms, 4000ms, nullptr},
  };
  for (const Case& c : cases) {
    // StallAt is cast to int so that the trace can print it.
    SCOPED_TRACE(static_cast<int>(c.at));
    fs::remove(dir_ / kMailErrorFile);
    test::SilentServer stalled(c.at);
    ASSERT_NE(stalled.port(), 0);
    CMailSender sender(Server(stalled.port()), Limits(c.connect, c.total));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sender.SendAlarmEmail("op@example.test", "s", "b"), c.sent);
    const auto took = std::chrono::steady_clock::now() - start;
    // Both bounds count: ending too early means the limit was not waited out, and ending too late
    // means it was overrun.
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.atMost);
    if (c.lastReply) {
      const std::string xml = ErrorXml();
      EXPECT_THAT(xml, HasSubstr("<code>28</code>"));  // timed out
      EXPECT_THAT(xml, HasSubstr(c.lastReply));
    }
  }
}

// The report goes to a folder that does not exist, so it cannot be written. The send still fails
// within two seconds and keeps the connect failure as its error.
TEST_F(MailSenderTest, AReportThatCannotBeWrittenCostsNoWaiting) {
  test::RefusingPort down;
  CMailSender sender(Server(down.port()), FastLimits());
  sender.SetErrorFilePath((dir_ / "no such folder" / kMailErrorFile).string());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sender.SendAlarmEmail("op@example.test", "s", "b"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(sender.LastError().code, 7);
}

// The default connect limit never exceeds the total one, and the total stays at or under thirty
// seconds.
TEST(MailLimits, AStalledServerHoldsTheProgramForAboutHalfAMinuteAtMost) {
  const MailLimits limits;
  EXPECT_LE(limits.connect, limits.total);
  EXPECT_LE(limits.total, 30s);
}

// CR and LF are dropped from the subject, so its three pieces run together in one Subject header
// and no Bcc or X-Injected header appears.
TEST_F(MailSenderTest, LineBreaksInTheSubjectAddNoHeaderOrRecipient) {
  test::SmtpTestServer server;
  ASSERT_NE(server.port(), 0);
  CMailSender sender(Server(server.port()), FastLimits());
  ASSERT_TRUE(sender.SendAlarmEmail("op@example.test", "Alarm\r\nBcc: victim@evil.test\nX-Injected: 1", "body"));
  const auto mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcptTo, "op@example.test");  // one recipient only
  const Parsed p = Parse(mails[0].raw);
  EXPECT_EQ(Header(p, "Bcc"), "<missing>");
  EXPECT_EQ(Header(p, "X-Injected"), "<missing>");
  EXPECT_EQ(Header(p, "Subject"), "AlarmBcc: victim@evil.testX-Injected: 1");
}

// An address from the phone book or the settings goes to the server as one plain address or not
// at all: nothing may ride along into "RCPT TO:<...>" or "MAIL FROM:<...>".
TEST_F(MailSenderTest, AnAddressThatIsNotOnePlainAddressIsRefusedAndLogged) {
  // Each case gives a recipient or a sender that holds more than one plain address.
  struct Case {
    const char* name;
    const char* to;
    const char* from;
  } cases[] = {
      {"ESMTP parameters after the recipient", "op@example.test> NOTIFY=SUCCESS,FAILURE ORCPT=rfc822;x@evil.test",
       "alarms@korvane.test"},
      {"a list of recipients", "op@example.test, spy@evil.test", "alarms@korvane.test"},
      {"blanks inside the recipient", "op @example.test", "alarms@korvane.test"},
      {"a second command after a line break", "op@example.test\r\nRCPT TO:<spy@evil.test>", "alarms@korvane.test"},
      {"two bracketed recipients", "Op <op@example.test> <spy@evil.test>", "alarms@korvane.test"},
      {"a recipient without a domain", "operator", "alarms@korvane.test"},
      {"parameters after the sender", "op@example.test", "alarms@korvane.test> SIZE=1 AUTH=<>"},
      {"a second command after the sender", "op@example.test", "alarms@korvane.test\r\nRCPT TO:<thief@evil.test>"},
  };
  // One server serves all cases, so the check after the loop shows that none of the eight reached
  // it.
  test::SmtpTestServer server;
  ASSERT_NE(server.port(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / kMailErrorFile);
    MailServerSettings settings = Server(server.port());
    settings.fromAddress = c.from;
    CMailSender sender(settings, FastLimits());
    EXPECT_FALSE(sender.SendAlarmEmail(c.to, "s", "b"));
    // Each refusal writes its own report, and the previous report was removed before the case.
    EXPECT_THAT(ErrorXml(), HasSubstr("is not one plain e-mail address: nothing was sent"));
  }
  EXPECT_TRUE(server.Messages().empty());

  // One address, also with a name in front of it, and no sender at all, are taken.
  MailServerSettings named = Server(server.port());
  // An empty sender goes out as the null sender "<>".
  named.fromAddress = "";
  CMailSender sender(named, FastLimits());
  // The blanks and the name around the bracketed address are dropped, and only the address reaches
  // RCPT TO.
  ASSERT_TRUE(sender.SendAlarmEmail("  Duty Officer <duty.officer+alarms@example.test> ", "s", "b"));
  const auto mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcptTo, "duty.officer+alarms@example.test");
  EXPECT_EQ(mails[0].mailFrom, "<>");  // the null sender
}

// A sender with an empty host and one with an empty recipient are each refused with a report
// naming the cause.
TEST_F(MailSenderTest, NoServerOrNoRecipientFailsWithAReport) {
  CMailSender noHost(Server(25), FastLimits());
  MailServerSettings s = Server(25);
  s.host = "";
  CMailSender empty(s, FastLimits());
  EXPECT_FALSE(empty.SendAlarmEmail("op@example.test", "s", "b"));
  EXPECT_THAT(ErrorXml(), HasSubstr("no valid SMTP server"));
  EXPECT_FALSE(noHost.SendAlarmEmail("", "s", "b"));
  EXPECT_THAT(ErrorXml(), HasSubstr("no recipient"));
  // 70000 is above 65535, the largest TCP port, so the send is refused and the report names the
  // port.
  s = Server(70000);
  EXPECT_FALSE(CMailSender(s, FastLimits()).SendAlarmEmail("op@example.test", "s", "b"));
  EXPECT_THAT(ErrorXml(), HasSubstr("port 70000"));
}

TEST(MailServerSettings, ComeFromTheSettingsRecord) {
  // The record starts zeroed, so customSmtpPort and smtpAuthenticate are off until set.
  SettingsRecord record{};
  SetSettingText(record, SettingsField::smtpHost, "mail.example.test");
  SetSettingText(record, SettingsField::fromAddress, "korvane@example.test");
  SetSettingText(record, SettingsField::smtpUser, "u");
  SetSettingText(record, SettingsField::smtpPassword, "p");
  SetSettingI32(record, SettingsField::smtpPort, 2525);

  MailServerSettings plain = MailServerSettingsFrom(record);
  EXPECT_EQ(plain.host, "mail.example.test");
  EXPECT_EQ(plain.fromAddress, "korvane@example.test");
  // The port stays unset while customSmtpPort is off, even though the record holds 2525.
  EXPECT_FALSE(plain.port.has_value());
  EXPECT_FALSE(plain.authenticate);
  // With authentication off, the password is left empty even though the record holds one.
  EXPECT_EQ(plain.password, "");

  SetSettingU8(record, SettingsField::customSmtpPort, 1);
  // The value 2 already turns authentication on.
  SetSettingU8(record, SettingsField::smtpAuthenticate, 2);
  MailServerSettings custom = MailServerSettingsFrom(record);
  EXPECT_EQ(custom.port, 2525);
  EXPECT_TRUE(custom.authenticate);
  EXPECT_EQ(custom.user, "u");
  EXPECT_EQ(custom.password, "p");

  SetSettingU8(record, SettingsField::customSmtpPort, 2);  // only exactly 1 counts
  EXPECT_FALSE(MailServerSettingsFrom(record).port.has_value());
}

}  // namespace
}  // namespace korv
