#pragma once
// A mail server for benchmarks on 127.0.0.1: it takes every e-mail at once and keeps nothing, so
// that a road's e-mails cost it what the program's side of the dialogue costs.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace korv::bench {

class MailSink {
 public:
  MailSink() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~MailSink() {
    stop_ = true;
    if (listen_ >= 0) ::shutdown(listen_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
  }
  MailSink(const MailSink&) = delete;
  MailSink& operator=(const MailSink&) = delete;

  int Port() const { return port_; }  // 0: none could be opened

 private:
  void Serve() {
    while (!stop_) {
      const int connection = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      Converse(connection);
      ::close(connection);
    }
  }

  static void Say(int connection, const char* reply) {
    const std::string text(reply);
    [[maybe_unused]] const ssize_t n = ::write(connection, text.data(), text.size());
  }

  // Every command answered as taken; the message text up to its lone dot, then taken too.
  static void Converse(int connection) {
    Say(connection, "220 sink\r\n");
    std::string pending;
    bool inText = false;
    char piece[4096];
    for (ssize_t n; (n = ::read(connection, piece, sizeof piece)) > 0;) {
      pending.append(piece, static_cast<std::size_t>(n));
      for (;;) {
        if (inText) {
          const std::size_t end = pending.find("\r\n.\r\n");
          if (end == std::string::npos) break;
          pending.erase(0, end + 5);
          inText = false;
          Say(connection, "250 taken\r\n");
          continue;
        }
        const std::size_t end = pending.find("\r\n");
        if (end == std::string::npos) break;
        const std::string command = pending.substr(0, 4);
        pending.erase(0, end + 2);
        if (command == "DATA") {
          inText = true;
          pending.insert(0, "\r\n");  // the text's first line may be its lone dot
          Say(connection, "354 go on\r\n");
        } else if (command == "QUIT") {
          Say(connection, "221 bye\r\n");
          return;
        } else {
          Say(connection, "250 ok\r\n");
        }
      }
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace korv::bench
