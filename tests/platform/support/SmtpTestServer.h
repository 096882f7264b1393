#pragma once
// A real SMTP server on 127.0.0.1 for the mail tests (python3 with aiosmtpd, started per test),
// and a silent server that accepts connections and never answers.

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korv::test {

struct ReceivedMail {
  std::string mailFrom;
  std::string rcptTo;
  std::string login;  // empty without AUTH
  bool tls = false;   // the message came over STARTTLS
  std::string raw;    // the message as received
};

struct SmtpTestOptions {
  std::string user;      // with a user only that login and password are accepted
  std::string password;
  std::string certFile;  // with a certificate and key the server offers and requires STARTTLS
  std::string keyFile;
  bool refuseStartTls = false;  // STARTTLS offered and answered with 454
};

class SmtpTestServer {
 public:
  // Starts the server; port() is 0 when it could not be started.
  explicit SmtpTestServer(const SmtpTestOptions& options = {});
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  int port() const { return port_; }
  // The messages received so far, in order.
  std::vector<ReceivedMail> Messages() const;
  // The mechanisms of the AUTH commands that reached the server, taken or not.
  std::vector<std::string> AuthCommands() const;

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Listens on a free port and stalls: it never says a word, or it goes through the dialogue up
// to the message text and never confirms it, or it takes the message and ignores QUIT.
class SilentServer {
 public:
  enum class StallAt { Greeting, EndOfData, Quit };
  explicit SilentServer(StallAt at = StallAt::Greeting);
  ~SilentServer();
  int port() const { return port_; }

 private:
  void Converse(int fd);

  StallAt at_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<int> accepted_;
  std::thread thread_;
};

// A port on 127.0.0.1 that is bound but never listens, so connections are refused; the port
// stays taken while the object lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A self-signed certificate for 127.0.0.1 made with the openssl tool; false without it.
bool MakeSelfSignedCertificate(const std::filesystem::path& certFile, const std::filesystem::path& keyFile);

// A fresh temporary folder, removed by the caller.
std::filesystem::path MakeTempFolder(const char* prefix);

}  // namespace korv::test
