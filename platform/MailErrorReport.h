#pragma once
// emailerror.xml: what the last failed e-mail send met, for the operator and for support.
// Written in the current folder after every failed send, replacing the previous report. It
// holds the time, server, port, error and the server's last replies, never a credential.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr const char* kMailErrorFile = "emailerror.xml";

// An e-mail that was never sent: its recipient and subject (UTF-8).
struct UnsentMail {
  std::string to;
  std::string subject;
};

struct MailErrorReport {
  std::time_t time = 0;
  std::string host;          // UTF-8
  int port = 0;
  std::string error;         // what went wrong, in words
  int code = 0;              // the transfer library's error number
  std::string serverReply;   // the server's replies as received (any bytes)
  std::vector<UnsentMail> unsent;  // e-mails given up without a try of their own
};

// Text content for an XML element: markup characters escaped, bytes that are not UTF-8 replaced
// by U+FFFD, control characters other than tab and line feed dropped.
std::string XmlText(std::string_view text);

std::string MailErrorXml(const MailErrorReport& report);

// Replaces the file, readable by its owner only; false when it cannot be written.
bool WriteMailErrorReport(const std::string& path, const MailErrorReport& report);

}  // namespace korv
