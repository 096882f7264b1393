// emailerror.xml is read by support and left lying in the program's folder: no credential may
// reach it in any form an SMTP exchange carries, also not when a server echoes what it got (whole,
// cut short, split over reply lines or later on), and the file is for its owner only. What the
// server said before the login is reported as it said it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/MailMessage.h"
#include "platform/MailOutbox.h"
#include "platform/MailSender.h"
#include "platform/support/SmtpTestServer.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr const char* kUser = "alarmuser";
constexpr const char* kPassword = "s3cret-Pa55";

std::string ReadText(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

std::string PlainBlob() { return Base64(std::string(1, '\0') + kUser + '\0' + kPassword); }

// The forms of the credentials that must never be written, and the starts of them.
std::vector<std::string> Forbidden() {
  std::vector<std::string> all;
  for (const std::string& form : {std::string(kPassword), Base64(kPassword), Base64(kUser), PlainBlob()}) {
    all.push_back(form.substr(0, 6));
  }
  return all;
}

// Whether any stretch of six characters of a form of the password, or of the whole PLAIN
// exchange, stands in the text: a split echo leaves no form's start but its pieces all the same.
std::string LeakIn(const std::string& text) {
  for (const std::string& form : {std::string(kPassword), Base64(kPassword), PlainBlob()}) {
    for (std::size_t at = 0; at + 6 <= form.size(); ++at) {
      if (text.find(form.substr(at, 6)) != std::string::npos) return form.substr(at, 6);
    }
  }
  return {};
}

// A one-connection SMTP server that offers STARTTLS and AUTH and, over TLS, answers the client's
// lines by a script; it never keeps a client waiting (every read is bounded). With credentials the
// client logs in over TLS only, so this is where a server's echo of them can come back.
class ScriptedServer {
 public:
  using Script = std::function<std::string(const std::string& line)>;
  ScriptedServer(Script script, const fs::path& certFile, const fs::path& keyFile) : script_(std::move(script)) {
    tls_ = SSL_CTX_new(TLS_server_method());
    if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      return;
    }
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 1) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port_ = ntohs(a.sin_port);
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    if (fd_ >= 0) {
      shutdown(fd_, SHUT_RDWR);
      close(fd_);
    }
    if (thread_.joinable()) thread_.join();
    if (tls_) SSL_CTX_free(tls_);
  }
  int port() const { return port_; }

 private:
  void Serve() {
    client_ = accept(fd_, nullptr, nullptr);
    if (client_ < 0) return;
    timeval limit{5, 0};
    setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    Send("220 echo.test ESMTP\r\n");
    std::string pending;
    char buf[512];
    for (int n; (n = Receive(buf, sizeof buf)) > 0;) {
      pending.append(buf, static_cast<std::size_t>(n));
      for (std::size_t eol; (eol = pending.find("\r\n")) != std::string::npos;) {
        const std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 2);
        const std::string reply = Answer(line);
        Send(reply);
        if (line == "STARTTLS" && !StartTls()) break;
        if (reply.rfind("5", 0) == 0 || reply.rfind("221", 0) == 0) break;
      }
    }
    if (session_) SSL_free(session_);
    close(client_);
  }
  std::string Answer(const std::string& line) {
    if (line.rfind("EHLO", 0) == 0) {
      return session_ ? "250-echo.test\r\n250 AUTH PLAIN LOGIN\r\n" : "250-echo.test\r\n250 STARTTLS\r\n";
    }
    if (line == "STARTTLS") return "220 go ahead\r\n";
    if (line.rfind("QUIT", 0) == 0) return "221 bye\r\n";
    return script_(line);
  }
  bool StartTls() {
    session_ = SSL_new(tls_);
    return session_ && SSL_set_fd(session_, client_) == 1 && SSL_accept(session_) == 1;
  }
  int Receive(char* buf, int size) {
    if (session_) return SSL_read(session_, buf, size);
    return static_cast<int>(recv(client_, buf, static_cast<std::size_t>(size), 0));
  }
  void Send(const std::string& text) {
    if (session_) {
      SSL_write(session_, text.data(), static_cast<int>(text.size()));
    } else {
      (void)!send(client_, text.data(), text.size(), MSG_NOSIGNAL);
    }
  }

  Script script_;
  SSL_CTX* tls_ = nullptr;
  SSL* session_ = nullptr;
  int fd_ = -1;
  int client_ = -1;
  int port_ = 0;
  std::thread thread_;
};

struct EchoCase {
  const char* name;
  ScriptedServer::Script script;
};

std::string Echo(const std::string& line) { return "535 5.7.8 not accepted: " + line + "\r\n"; }

const EchoCase kEchoCases[] = {
    {"EchoesTheWholeAuthLine", [](const std::string& line) { return Echo(line); }},
    {"EchoesTheCredentialsAlone",
     [](const std::string& line) { return Echo(line.substr(line.find_last_of(' ') + 1)); }},
    {"EchoesAnAuthLineCutShort", [](const std::string& line) { return Echo(line.substr(0, 20)); }},
    {"EchoesTheLoginSteps",
     [](const std::string& line) {
       if (line == "AUTH LOGIN") return std::string("334 VXNlcm5hbWU6\r\n");
       if (line == Base64(kUser)) return std::string("334 UGFzc3dvcmQ6 ") + line + "\r\n";
       return "500 unknown command " + line.substr(0, 9) + "\r\n";
     }},
    {"EchoesThePlainResponseSplitOverTwoLines",
     [](const std::string& line) {
       if (line == "AUTH PLAIN") return std::string("334 \r\n");
       const std::size_t half = line.size() / 2;
       return "535-5.7.8 not accepted: " + line.substr(0, half) + "\r\n535 5.7.8 " + line.substr(half) + "\r\n";
     }},
    {"EchoesThePlainResponseSplitOverThreeLines",
     [](const std::string& line) {
       if (line == "AUTH PLAIN") return std::string("334 \r\n");
       const std::size_t third = line.size() / 3;
       return "535-" + line.substr(0, third) + "\r\n535-" + line.substr(third, third) + "\r\n535 " +
              line.substr(2 * third) + "\r\n";
     }},
    {"EchoesTheLoginLaterAfterTakingIt",
     [seen = std::make_shared<std::string>()](const std::string& line) {
       if (line == "AUTH PLAIN") return std::string("334 \r\n");
       if (seen->empty()) {
         *seen = line;
         return std::string("235 2.7.0 accepted\r\n");
       }
       return "550 5.7.1 refused for " + *seen + "\r\n";
     }},
    {"EchoesTheResponseSplitInAChallenge",
     [](const std::string& line) {
       if (line == "AUTH PLAIN") return std::string("334 \r\n");
       if (line == "*") return std::string("501 cancelled\r\n");
       const std::size_t half = line.size() / 2;
       return "334-" + line.substr(0, half) + "\r\n334 " + line.substr(half) + "\r\n";
     }},
};

// A temporary folder with the scripted server's own certificate and key, where the report lands.
template <typename TestBase>
class WithServerCertificate : public TestBase {
 protected:
  void SetUp() override {
    folder = MakeTempFolder("korv-mailcred");
    ASSERT_TRUE(MakeSelfSignedCertificate(folder / "server.pem", folder / "server.key")) << "openssl is needed";
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};
using EchoedCredentials = WithServerCertificate<::testing::TestWithParam<EchoCase>>;
using ServerWords = WithServerCertificate<::testing::Test>;

TEST_P(EchoedCredentials, NeverReachTheReport) {
  ScriptedServer server(GetParam().script, folder / "server.pem", folder / "server.key");
  ASSERT_NE(server.port(), 0);
  MailServerSettings s{"127.0.0.1", server.port(), true, kUser, kPassword, "korvane@example.test"};
  MailLimits limits;
  limits.total = std::chrono::milliseconds(10000);
  limits.caFile = folder / "server.pem";  // the login goes over TLS only
  CMailSender sender(s, limits);
  const std::string path = folder / "emailerror.xml";
  std::ofstream(path) << "old";
  chmod(path.c_str(), 0644);
  sender.SetErrorFilePath(path);
  EXPECT_FALSE(sender.SendAlarmEmail("duty@example.test", "Subject", "Body"));

  const std::string report = ReadText(path);
  EXPECT_NE(report.find("<serverReply>"), std::string::npos) << report;
  EXPECT_NE(report.find("250 STARTTLS"), std::string::npos) << "what came before the login stays\n" << report;
  EXPECT_NE(report.find("250 AUTH PLAIN LOGIN\n"), std::string::npos) << "the server's offer stays as it said it\n" << report;
  for (const std::string& start : Forbidden()) EXPECT_EQ(report.find(start), std::string::npos) << start << "\n" << report;
  EXPECT_EQ(LeakIn(report), "") << report;
  EXPECT_NE(report.find("not kept"), std::string::npos) << "the replies after the login keep their codes\n" << report;
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Servers, EchoedCredentials, ::testing::ValuesIn(kEchoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without credentials nothing secret goes out, so nothing is masked: the server's words, its
// offer of AUTH among them, reach the report as it said them. Its certificate is its own, which
// does not keep the mail from going over TLS.
TEST_F(ServerWords, WithoutCredentialsTheOfferOfAuthIsReportedAsItWasSaid) {
  ScriptedServer server([](const std::string&) { return std::string("530 5.7.0 Authentication required\r\n"); },
                        folder / "server.pem", folder / "server.key");
  ASSERT_NE(server.port(), 0);
  CMailSender sender({"127.0.0.1", server.port(), false, "", "", "korvane@example.test"});
  const std::string path = folder / "emailerror.xml";
  sender.SetErrorFilePath(path);
  EXPECT_FALSE(sender.SendAlarmEmail("duty@example.test", "Subject", "Body"));

  const std::string report = ReadText(path);
  EXPECT_NE(report.find("<serverReply>220 echo.test ESMTP\n250-echo.test\n250 STARTTLS\n220 go ahead\n"
                        "250-echo.test\n250 AUTH PLAIN LOGIN\n530 5.7.0 Authentication required\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("*"), std::string::npos) << report;
}

TEST(MaskCredentials, MasksEveryFormAndLeavesTheRest) {
  MailServerSettings s{"mail.test", std::nullopt, true, kUser, kPassword, ""};
  const std::string masked = MaskCredentials(
      "535 " + PlainBlob() + " | " + Base64(kPassword).substr(0, 8) + " | " + kPassword + " | 334 VXNlcm5hbWU6 | " +
          "500 auth plain " + PlainBlob().substr(0, 4) + "\r\n250 OK",
      s);
  for (const std::string& start : Forbidden()) EXPECT_EQ(masked.find(start), std::string::npos) << masked;
  EXPECT_NE(masked.find("334 VXNlcm5hbWU6"), std::string::npos) << "a server's own challenge stays";
  EXPECT_NE(masked.find("\r\n250 OK"), std::string::npos) << "the line after an AUTH echo stays";
  EXPECT_EQ(MaskCredentials("no secret here", s), "no secret here");
  EXPECT_EQ(MaskCredentials("250-AUTH PLAIN LOGIN\r\n250 AUTH=LOGIN\r\n", s), "250-AUTH PLAIN LOGIN\r\n250 AUTH=LOGIN\r\n")
      << "a server's offer is no credential";
}

}  // namespace
}  // namespace korv
