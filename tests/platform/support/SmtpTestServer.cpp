/*
 * Test servers for the mail code. SmtpTestServer runs a Python SMTP sink on a fresh temporary
 * folder and waits for it to write a "port" file. It then reads received mail back from numbered
 * msg-N.env and msg-N.eml files, and AUTH commands from an auth-seen file. SilentServer binds a
 * free loopback port and runs one thread that accepts connections and, depending on StallAt, stays
 * mute or talks up to a chosen point. RefusingPort holds a bound but non-listening port so that
 * connects fail.
 */
#include "platform/support/SmtpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// Passed to posix_spawn so the Python child inherits this process's environment.
extern char** environ;

namespace korv::test {
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The Debian python that carries aiosmtpd, even when another python3 comes first on PATH.
std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Binding port 0 lets the kernel pick a free loopback port, which getsockname then reads back. On
// any failure the socket is closed, -1 is returned and port is left unchanged.
int BoundSocket(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

// mkdtemp replaces the trailing XXXXXX in place. An empty path means the folder could not be made.
fs::path MakeTempFolder(const char* prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

bool MakeSelfSignedCertificate(const fs::path& certFile, const fs::path& keyFile) {
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                              " -addext subjectAltName=IP:127.0.0.1 -keyout '" + keyFile.string() +
                              "' -out '" + certFile.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && fs::exists(certFile) && fs::exists(keyFile);
}

// The -u flag keeps the script's output unbuffered. The constructor polls every 20 ms for up to 15
// s for the port file. If the spawn fails, the child exits first, or time runs out, port_ stays 0.
SmtpTestServer::SmtpTestServer(const SmtpTestOptions& options) {
  folder_ = MakeTempFolder("smtpsink");
  const std::string python = Python();
  const std::string script = std::string(KORV_SOURCE_DIR) + "/tests/platform/support/smtp_sink.py";
  std::vector<std::string> args = {python, "-u", script, folder_.string()};
  if (!options.user.empty()) {
    args.push_back("--auth");
    args.push_back(options.user + ":" + options.password);
  }
  if (!options.certFile.empty()) {
    args.insert(args.end(), {"--tls", options.certFile, options.keyFile});
  }
  if (options.refuseStartTls) args.push_back("--refuse-starttls");
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay alive until posix_spawn has returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, python.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(folder_ / "port")) {
      port_ = std::atoi(ReadAll(folder_ / "port").c_str());
      return;
    }
    // Reaping a child that died early sets pid_ to -1, so the destructor will not signal a pid
    // that may have been reused.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    usleep(20000);
  }
}

// The process gets SIGTERM and is waited for before its folder goes. The error_code overload keeps
// remove_all from throwing out of the destructor.
SmtpTestServer::~SmtpTestServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

// Messages are numbered from 1 without gaps; the scan stops at the first missing .env file. Each
// .env holds four lines: sender, recipient, login, and then the transport, where "tls" marks
// STARTTLS.
std::vector<ReceivedMail> SmtpTestServer::Messages() const {
  std::vector<ReceivedMail> mails;
  for (int n = 1; fs::exists(folder_ / ("msg-" + std::to_string(n) + ".env")); ++n) {
    const std::string base = "msg-" + std::to_string(n);
    std::istringstream env(ReadAll(folder_ / (base + ".env")));
    ReceivedMail mail;
    std::getline(env, mail.mailFrom);
    std::getline(env, mail.rcptTo);
    std::getline(env, mail.login);
    std::string transport;
    std::getline(env, transport);
    mail.tls = transport == "tls";
    mail.raw = ReadAll(folder_ / (base + ".eml"));
    mails.push_back(mail);
  }
  return mails;
}

// One AUTH command per line of auth-seen, in the order the server saw them.
std::vector<std::string> SmtpTestServer::AuthCommands() const {
  std::vector<std::string> commands;
  std::istringstream seen(ReadAll(folder_ / "auth-seen"));
  for (std::string line; std::getline(seen, line);) commands.push_back(line);
  return commands;
}

// If bind or listen fails, no thread starts. The accept loop polls with a 50 ms timeout so that
// stop_ is noticed quickly. In Greeting mode, connections are accepted and held open, but nothing
// is ever sent.
SilentServer::SilentServer(StallAt at) : at_(at) {
  listenFd_ = BoundSocket(port_);
  if (listenFd_ < 0 || listen(listenFd_, 8) != 0) return;
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        accepted_.push_back(fd);
        if (at_ != StallAt::Greeting) Converse(fd);
      }
    }
  });
}

// Answers each command line until DATA, then stays silent (EndOfData), or takes the text and
// then ignores everything (Quit).
void SilentServer::Converse(int fd) {
  auto say = [fd](const char* line) { return write(fd, line, std::strlen(line)) > 0; };
  say("220 stall.test ESMTP\r\n");
  std::string pending;
  bool inData = false;
  char buffer[1024];
  while (!stop_) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(n));
    // Inside the text, input collects until the CR LF . CR LF terminator. Then 250 is sent and the
    // connection is left unread, so QUIT gets no answer.
    if (inData) {
      const std::size_t end = pending.find("\r\n.\r\n");
      if (end == std::string::npos) continue;
      say("250 queued\r\n");
      return;  // QUIT is never answered
    }
    // The loop stops once the text starts, so bytes that arrived with DATA stay in pending for the
    // terminator search.
    for (std::size_t end; !inData && (end = pending.find("\r\n")) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 2);
      if (line.rfind("DATA", 0) == 0) {
        say("354 go ahead\r\n");
        if (at_ == StallAt::EndOfData) return;  // the text is never confirmed
        inData = true;
        // With the prefix, a client that sends ".\r\n" right after DATA still produces "\r\n.\r\n"
        // and ends the text.
        pending.insert(0, "\r\n");  // the text's first line follows a line end
      } else {
        say(line.rfind("EHLO", 0) == 0 ? "250 stall.test\r\n" : "250 ok\r\n");
      }
    }
  }
}

// stop_ is set before the join, so both the accept loop and Converse leave within one 50 ms poll.
// Sockets are closed only after the thread can no longer use them.
SilentServer::~SilentServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (int fd : accepted_) close(fd);
  if (listenFd_ >= 0) close(listenFd_);
}

// The socket is bound but never listens, so connections to port_ are refused while the port stays
// reserved.
RefusingPort::RefusingPort() { fd_ = BoundSocket(port_); }

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace korv::test
