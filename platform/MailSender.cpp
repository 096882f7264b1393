#include "platform/MailSender.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>
#include <memory>
#include <mutex>

#include "platform/MailMessage.h"
#include "store/exports/MailAddress.h"
#include "store/text/Cp1252.h"

namespace korv {
namespace {

constexpr std::size_t kReplyKeep = 4096;  // the server's last replies kept for the report
constexpr const char* kTlsRefused =
    "the mail server did not take up TLS, and with a user name and password e-mail goes over TLS only:"
    " nothing was sent (";
constexpr std::string_view kWithheldReplyText = "[text not kept: the reply came after the login]";

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The message being uploaded and the server's replies seen on the way.
struct Transfer {
  std::string payload;
  std::size_t sent = 0;
  std::string replies;
  bool loggingIn = false;  // the AUTH command has gone out
};

std::size_t ReadPayload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = std::min(size * count, t->payload.size() - t->sent);
  std::memcpy(buffer, t->payload.data() + t->sent, n);
  t->sent += n;
  return n;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
         });
}

// A reply line after the login with its text left out: the code and the line's continuation mark.
std::string WithheldReply(std::string_view line) {
  const bool coded = line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3, [](char c) {
                       return c >= '0' && c <= '9';
                     });
  std::string out = coded ? std::string(line.substr(0, 3)) : "???";
  out += line.size() > 3 && line[3] == '-' ? "-" : " ";
  return out.append(kWithheldReplyText) + "\r\n";
}

// Only what the server says is kept: the commands we send carry the credentials. Once the AUTH
// command has gone out, a server may echo what it got in any form, whole, cut or split over
// lines, so its replies are kept as their codes alone.
int CollectReplies(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view text(data, size);
  if (type == CURLINFO_HEADER_OUT && StartsWithNoCase(text, "AUTH ")) t->loggingIn = true;
  if (type != CURLINFO_HEADER_IN) return 0;
  if (t->loggingIn) {
    t->replies += WithheldReply(text);
  } else {
    t->replies.append(text);
  }
  if (t->replies.size() > kReplyKeep) t->replies.erase(0, t->replies.size() - kReplyKeep);
  return 0;
}

std::string HostForUrl(std::string host) {
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  return host;
}

constexpr std::string_view kMask = "********";
constexpr std::size_t kPrefixToMask = 6;  // the start of a secret's form that is masked when cut short

// Masks every stretch of the text that begins like the secret (its first few characters, or all
// of a short one) and agrees with it as far as it goes.
void MaskForm(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  const std::string start = secret.substr(0, std::min(secret.size(), kPrefixToMask));
  for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + kMask.size())) {
    std::size_t n = start.size();
    while (n < secret.size() && at + n < text.size() && text[at + n] == secret[n]) ++n;
    text.replace(at, n, kMask);
  }
}

bool TrimmedEmpty(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The password leaves memory as soon as it is not needed.
void WipeSecret(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
}

// Closing a transfer says QUIT and waits up to two minutes for the reply, beyond every limit
// set here. The server took the message (or failed) with its last reply, so the connection is
// shut first and the goodbye fails at once instead.
void ShutConnection(CURL* c) {
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD) {
    shutdown(socket, SHUT_RDWR);
  }
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::string MaskCredentials(std::string text, const MailServerSettings& server) {
  std::vector<std::string> forms;
  for (const std::string& secret : {server.password, server.user}) {
    if (secret.empty()) continue;
    const std::string utf8 = Cp1252ToUtf8(secret);
    forms.insert(forms.end(), {secret, utf8, Base64(secret), Base64(utf8)});
  }
  if (!server.password.empty()) {
    const std::string user = Cp1252ToUtf8(server.user);
    const std::string password = Cp1252ToUtf8(server.password);
    std::string plain = std::string(1, '\0') + user + '\0' + password;
    forms.push_back(Base64(plain));
    forms.push_back(Base64(user + plain));  // with the user as the authorisation identity
    explicit_bzero(plain.data(), plain.size());
  }
  // Longest first, so a short form never leaves the rest of a longer one behind.
  std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& form : forms) MaskForm(text, form);
  for (std::string& form : forms) WipeSecret(form);
  return text;
}

MailServerSettings MailServerSettingsFrom(const SettingsRecord& record) {
  MailServerSettings s;
  s.host = SettingText(record, SettingsField::smtpHost);
  if (SettingU8(record, SettingsField::customSmtpPort) == 1) s.port = SettingI32(record, SettingsField::smtpPort);
  s.authenticate = SettingU8(record, SettingsField::smtpAuthenticate) != 0;
  if (s.authenticate) {
    s.user = SettingText(record, SettingsField::smtpUser);
    s.password = SettingText(record, SettingsField::smtpPassword);
  }
  s.fromAddress = SettingText(record, SettingsField::fromAddress);
  return s;
}

CMailSender::CMailSender(MailServerSettings server, MailLimits limits)
    : server_(std::move(server)), limits_(std::move(limits)), now_([] { return std::time(nullptr); }) {}

CMailSender::~CMailSender() { WipeSecret(server_.password); }

curl_socket_t CMailSender::OpenSocket(void* self, curlsocktype, struct curl_sockaddr* address) {
  auto* sender = static_cast<CMailSender*>(self);
  std::lock_guard lock(sender->socketMutex_);
  if (sender->aborted_) return CURL_SOCKET_BAD;
  sender->socket_ = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return sender->socket_;
}

int CMailSender::CloseSocket(void* self, curl_socket_t socket) {
  auto* sender = static_cast<CMailSender*>(self);
  std::lock_guard lock(sender->socketMutex_);
  if (sender->socket_ == socket) sender->socket_ = -1;
  return ::close(socket);
}

int CMailSender::Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<CMailSender*>(self)->aborted_ ? 1 : 0;
}

// Shutting the connection wakes the transfer at once; the progress check catches the rest.
void CMailSender::Abort() {
  std::lock_guard lock(socketMutex_);
  aborted_ = true;
  if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
}

int CMailSender::Port() const { return server_.port.value_or(kDefaultSmtpPort); }

bool CMailSender::HasCredentials() const {
  return server_.authenticate && (!server_.user.empty() || !server_.password.empty());
}

// The replies are the server's own words up to the AUTH command, which carry nothing of ours
// but the envelope, and their codes alone after it (CollectReplies): they are reported as they
// are. The error text is the transfer library's; it is masked in case it ever quotes a
// credential that went out.
void CMailSender::Fail(const std::string& error, int code, const std::string& serverReply) {
  succeeded_ = false;
  lastError_ = {now_(), CleanHeaderValue(Cp1252ToUtf8(server_.host)), Port(),
                HasCredentials() ? MaskCredentials(error, server_) : error, code, serverReply, {}};
  WriteMailErrorReport(errorFilePath_, lastError_);
}

bool CMailSender::SendAlarmEmail(std::string_view to, std::string_view subject, std::string_view body) {
  succeeded_ = false;
  const std::string host = CleanHeaderValue(Cp1252ToUtf8(server_.host));
  if (host.empty() || host.find_first_of(" /?#@") != std::string::npos) {
    Fail("no valid SMTP server is configured", 0, "");
    return false;
  }
  if (Port() < 1 || Port() > 65535) {
    Fail("the SMTP port " + std::to_string(Port()) + " is not valid", 0, "");
    return false;
  }
  if (TrimmedEmpty(to)) {
    Fail("no recipient address", 0, "");
    return false;
  }
  // Each address goes to the server as one plain address or not at all.
  const std::optional<std::string> rcpt = SingleMailAddress(to);
  // No sender at all is the null sender "<>" of SMTP.
  const std::optional<std::string> from =
      TrimmedEmpty(server_.fromAddress) ? std::string() : SingleMailAddress(server_.fromAddress);
  if (!rcpt || !from) {
    const std::string which = rcpt ? "sender" : "recipient";
    const std::string given = Cp1252ToUtf8(rcpt ? server_.fromAddress : to);
    Fail("the " + which + " address \"" + given + "\" is not one plain e-mail address: nothing was sent", 0, "");
    return false;
  }

  InitCurlOnce();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    Fail("the mail transfer could not be prepared", 0, "");
    return false;
  }
  Transfer transfer;
  transfer.payload = ComposeMessage({server_.fromAddress, std::string(to), std::string(subject), std::string(body)}, now_());
  std::unique_ptr<curl_slist, CurlDeleter> recipients(curl_slist_append(nullptr, ("<" + *rcpt + ">").c_str()));
  const std::string url = "smtp://" + HostForUrl(host) + ":" + std::to_string(Port());
  const std::string user = Cp1252ToUtf8(server_.user);
  std::string password = Cp1252ToUtf8(server_.password);
  char errorText[CURL_ERROR_SIZE] = {};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
  // With credentials the exchange goes over TLS with a checked certificate or not at all: a
  // server that offers no STARTTLS (or one in the path that strips the offer, or shows its own
  // certificate) never sees them. Without, TLS whenever offered and unchecked: encryption is
  // taken where it comes, and a relay's self-signed certificate must not stop an alarm that
  // would otherwise go in clear.
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(HasCredentials() ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, HasCredentials() ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, HasCredentials() ? 2L : 0L);
  if (!limits_.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, limits_.caFile.c_str());
  if (HasCredentials()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + *from + ">").c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadPayload);
  curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.payload.size()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.total.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, CollectReplies);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // feeds the reply collector; nothing is printed
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &CMailSender::OpenSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &CMailSender::CloseSocket);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, this);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CMailSender::Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  const CURLcode result = curl_easy_perform(c);
  WipeSecret(password);
  ShutConnection(c);
  if (result != CURLE_OK) {
    std::string error = errorText[0] ? errorText : curl_easy_strerror(result);
    if (result == CURLE_USE_SSL_FAILED) error = kTlsRefused + error + ")";
    Fail(error, static_cast<int>(result), transfer.replies);
    return false;
  }
  succeeded_ = true;
  return true;
}

}  // namespace korv
