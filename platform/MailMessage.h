#pragma once
// The text of one alarm e-mail as it goes over SMTP. The texts come in as the suite's
// Windows-1252 and go out as UTF-8, declared so: the body quoted-printable, a subject that is
// not plain ASCII as RFC 2047 encoded-words. CR and LF never reach a header from a value, so
// no text can add a header or a recipient.

#include <ctime>
#include <string>
#include <string_view>

namespace korv {

struct MailMessage {
  std::string from;     // Windows-1252
  std::string to;       // Windows-1252
  std::string subject;  // Windows-1252
  std::string body;     // Windows-1252, lines ended by LF or CR LF
};

// Standard base64 with padding.
std::string Base64(std::string_view bytes);

// A header value without CR, LF or other control characters (tab becomes a blank).
std::string CleanHeaderValue(std::string_view value);

// The bare address of "name <address>" or of a plain address, without surrounding blanks.
std::string AddressOnly(std::string_view value);

// A UTF-8 subject as it may stand in a header: plain when short printable ASCII, else one or
// more "=?UTF-8?B?...?=" words folded onto continuation lines, never splitting a character.
std::string EncodeSubject(std::string_view utf8);

// Quoted-printable UTF-8 body with CR LF line ends and lines of at most 76 characters.
std::string QuotedPrintable(std::string_view utf8);

// RFC 5322 date of a moment in the machine's zone, English names whatever the locale.
std::string MailDate(std::time_t when);

// The whole message: headers, blank line, body, CR LF line ends throughout.
std::string ComposeMessage(const MailMessage& message, std::time_t when);

}  // namespace korv
