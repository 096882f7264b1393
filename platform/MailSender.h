#pragma once
// Sends one alarm e-mail over SMTP (libcurl), synchronously on the calling thread: host,
// optional port, optional user and password, sender, one recipient, subject and plain-text
// body. STARTTLS is used whenever the server offers it. The connect time and the whole
// exchange are limited, so a stalled server holds the program for at most the total limit.
// A failed send writes emailerror.xml in the current folder (never the password).

#include <chrono>
#include <ctime>
#include <functional>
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

struct MailLimits {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds total{30000};
  bool verifyPeer = true;           // the server's certificate when STARTTLS is taken up
  std::string caFile;               // empty: the system's certificate store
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

  bool Succeeded() const { return succeeded_; }
  const MailErrorReport& LastError() const { return lastError_; }

  // Where a failure is reported (default emailerror.xml in the current folder) and the clock
  // for the Date header and the report.
  void SetErrorFilePath(std::string path) { errorFilePath_ = std::move(path); }
  void SetClock(std::function<std::time_t()> now) { now_ = std::move(now); }

 private:
  int Port() const;
  void Fail(const std::string& error, int code, const std::string& serverReply);

  MailServerSettings server_;
  MailLimits limits_;
  std::string errorFilePath_ = kMailErrorFile;
  std::function<std::time_t()> now_;
  bool succeeded_ = false;
  MailErrorReport lastError_;
};

}  // namespace korv
