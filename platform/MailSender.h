#pragma once
// Sends one alarm e-mail over SMTP (libcurl), synchronously on the calling thread: host,
// optional port, optional user and password, sender, one recipient, subject and plain-text
// body. With a user name or password the exchange goes over TLS only (STARTTLS required, the
// server's certificate checked against the system's store): a server without it fails the send
// before anything secret goes out. Without them nothing secret rides on the connection, so
// STARTTLS is taken whenever the server offers it, whatever certificate it shows (a relay's own
// or a private one), and never stands in the way of the alarm. Sender and recipient must each
// be one plain address, else nothing is sent. The connect time and the whole exchange are
// limited, so a stalled server holds the program for at most the total limit. A failed send
// writes emailerror.xml in the current folder: the server's words before the login as it said
// them, after it their reply codes alone, and never a credential.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/MailErrorReport.h"
#include "store/settings/SettingsRecord.h"

namespace korv {

// Texts as the settings hold them (Windows-1252).
struct MailServerSettings {
  std::string host;
  std::optional<int> port;          // none: the SMTP port 25
  bool authenticate = false;        // user and password are used only when set
  std::string user;
  std::string password;
  std::string fromAddress;
};

// host, port (when customSmtpPort is 1), user and password (when smtpAuthenticate is not 0)
// and the sender address of the settings record.
MailServerSettings MailServerSettingsFrom(const SettingsRecord& record);

// The text with every form of the server's credentials that an SMTP exchange can carry masked:
// user and password as given and in UTF-8, their base64 forms and the base64 of the PLAIN
// exchange, also when only the start of one is there (a reply cut short). Nothing else is
// touched, so a server's offer such as "250-AUTH PLAIN LOGIN" stays as it was said.
std::string MaskCredentials(std::string text, const MailServerSettings& server);

struct MailLimits {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds total{30000};
  std::string caFile;               // what a server's certificate is checked against when credentials
                                    // go out; empty: the system's certificate store
};

inline constexpr int kDefaultSmtpPort = 25;

class CMailSender {
 public:
  explicit CMailSender(MailServerSettings server, MailLimits limits = {});
  virtual ~CMailSender();
  CMailSender(const CMailSender&) = delete;
  CMailSender& operator=(const CMailSender&) = delete;

  // True when the server accepted the e-mail. Texts are Windows-1252.
  bool SendAlarmEmail(std::string_view to, std::string_view subject, std::string_view body);

  // From another thread: breaks the send in progress off at once (it fails).
  void Abort();

  bool Succeeded() const { return succeeded_; }
  const MailErrorReport& LastError() const { return lastError_; }

  // Where a failure is reported (default emailerror.xml in the current folder) and the clock
  // for the Date header and the report.
  void SetErrorFilePath(std::string path) { errorFilePath_ = std::move(path); }
  void SetClock(std::function<std::time_t()> now) { now_ = std::move(now); }

 private:
  int Port() const;
  bool HasCredentials() const;
  void Fail(const std::string& error, int code, const std::string& serverReply);

  static curl_socket_t OpenSocket(void* self, curlsocktype purpose, struct curl_sockaddr* address);
  static int CloseSocket(void* self, curl_socket_t socket);
  static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  MailServerSettings server_;
  MailLimits limits_;
  std::mutex socketMutex_;
  curl_socket_t socket_ = -1;     // the connection of the send in progress
  std::atomic<bool> aborted_{false};
  std::string errorFilePath_ = kMailErrorFile;
  std::function<std::time_t()> now_;
  bool succeeded_ = false;
  MailErrorReport lastError_;
};

}  // namespace korv
