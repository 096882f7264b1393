/*
 * Builds the text of a plain-text e-mail with CRLF line ends, with ComposeMessage as the entry
 * point and the other functions as its helpers. From, To, Subject and the body are converted from
 * CP1252 to UTF-8 first. Header values then lose their control characters, and each address is cut
 * down to its bare form. The subject stays as it is when it is short printable ASCII, and
 * otherwise becomes base64 encoded-words. The body is sent as quoted-printable.
 */
#include "platform/MailMessage.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "store/text/Cp1252.h"

namespace korv {
namespace {

constexpr std::size_t kEncodedWordPayload = 39;  // 52 base64 characters: a word and "Subject: " fit 78
// A printable ASCII subject longer than this is encoded anyway, which lets EncodeSubject fold it
// over several lines.
constexpr std::size_t kPlainSubjectLimit = 900;
constexpr std::size_t kQpLineLimit = 76;

bool IsPlainAscii(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return false;
  }
  return text.find("=?") == std::string_view::npos;  // would read as an encoded-word
}

// Length of the longest prefix of at most `limit` bytes that ends on a character boundary.
std::size_t Utf8Prefix(std::string_view text, std::size_t limit) {
  // Walks back from the limit over UTF-8 continuation bytes. For example, with limit 39 and a
  // three-byte character starting at 38, text[39] is a continuation byte, so the result is 38. If
  // every byte down to index 1 is a continuation byte, the full limit is returned so the caller
  // still moves forward.
  if (text.size() <= limit) return text.size();
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n == 0 ? limit : n;
}

// Width counts output characters on the current line, and a soft break goes in before any unit
// that would pass 75. A space or tab at the very end of a line is encoded, for example as "=20".
// '=' is always encoded as "=3D".
void AppendQpLine(std::string& out, std::string_view line) {
  static const char hex[] = "0123456789ABCDEF";
  std::size_t width = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto u = static_cast<unsigned char>(line[i]);
    const bool last = i + 1 == line.size();
    const bool literal = (u >= 33 && u <= 126 && u != '=') || ((u == ' ' || u == '\t') && !last);
    const std::size_t need = literal ? 1 : 3;
    if (width + need > kQpLineLimit - 1) {  // room for the soft break's '='
      out += "=\r\n";
      width = 0;
    }
    if (literal) {
      out += static_cast<char>(u);
    } else {
      out += '=';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
    width += need;
  }
  out += "\r\n";
}

std::string MessageId(std::time_t when) {
  // The atomic counter gives calls within the same second and process different IDs.
  static std::atomic<unsigned> counter{0};
  char id[96];
  std::snprintf(id, sizeof id, "<%lld.%d.%u@korvane.invalid>", static_cast<long long>(when),
                static_cast<int>(getpid()), counter++);
  return id;
}

}  // namespace

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each group of three bytes becomes four characters, and missing bytes become '=': "ab" gives
// "YWI=".
std::string Base64(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
  }
  return out;
}


// Drops CR, LF, DEL and every other control byte except tab, which becomes a space, so a value can
// never start a new header line.
std::string CleanHeaderValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += ' ';
    } else if (u >= 0x20 && u != 0x7F) {
      out += c;
    }
  }
  return out;
}

std::string AddressOnly(std::string_view value) {
  const std::size_t open = value.rfind('<');
  if (open != std::string_view::npos) {
    const std::size_t close = value.find('>', open);
    value = value.substr(open + 1, close == std::string_view::npos ? close : close - open - 1);
  }
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return std::string(value);
}

std::string EncodeSubject(std::string_view utf8) {
  if (IsPlainAscii(utf8) && utf8.size() <= kPlainSubjectLimit) return std::string(utf8);
  std::string out;
  while (!utf8.empty()) {
    const std::size_t n = Utf8Prefix(utf8, kEncodedWordPayload);
    // Encoded-words after the first go on folded continuation lines, which start with CRLF and a
    // space.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(utf8.substr(0, n)) + "?=";
    utf8.remove_prefix(n);
  }
  return out;
}

std::string QuotedPrintable(std::string_view utf8) {
  std::string out;
  std::size_t start = 0;
  // Using <= makes empty input give one empty line, "\r\n".
  while (start <= utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view line = utf8.substr(start, end - start);
    // A CR before the LF is dropped, so both LF and CRLF input give one CRLF line each: "a\r\nb"
    // gives "a\r\nb\r\n".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (end == utf8.size() && line.empty() && start > 0) break;  // no extra line after a final LF
    AppendQpLine(out, line);
    start = end + 1;
  }
  return out;
}

std::string MailDate(std::time_t when) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  localtime_r(&when, &t);
  // The offset is in minutes: -330 prints as "-0530".
  const long offset = t.tm_gmtoff / 60;
  const long absOffset = offset < 0 ? -offset : offset;
  char text[64];
  // The % 7 and % 12 keep the name lookups inside their tables.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[t.tm_wday % 7],
                t.tm_mday, months[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec,
                offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
  return text;
}

std::string ComposeMessage(const MailMessage& message, std::time_t when) {
  std::string out;
  out += "Date: " + MailDate(when) + "\r\n";
  out += "From: <" + AddressOnly(CleanHeaderValue(Cp1252ToUtf8(message.from))) + ">\r\n";
  out += "To: <" + AddressOnly(CleanHeaderValue(Cp1252ToUtf8(message.to))) + ">\r\n";
  out += "Subject: " + EncodeSubject(CleanHeaderValue(Cp1252ToUtf8(message.subject))) + "\r\n";
  out += "Message-ID: " + MessageId(when) + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += "Content-Transfer-Encoding: quoted-printable\r\n";
  out += "\r\n";
  out += QuotedPrintable(Cp1252ToUtf8(message.body));
  return out;
}

}  // namespace korv
