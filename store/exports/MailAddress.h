#pragma once
// The e-mail addresses of the phone book and the settings (the sender) as the mail server is to
// get them: one plain address each. A text that holds more (blanks, a list, angle brackets or
// ESMTP parameters that would ride into "RCPT TO:<...>") is no address and is refused whole,
// never cleaned into one.

#include <optional>
#include <string>
#include <string_view>

namespace korv {

// An ASCII letter or digit, what the names of addresses and hosts are mostly made of.
bool IsAsciiLetterOrDigit(char c);

// The bare address of a text that is one address: "local@domain" or "Name <local@domain>",
// blanks around it allowed. The local part is dot-separated atoms of printable ASCII letters,
// digits and !#$%&'*+-/=?^_`{|}~ (at most 64 characters); the domain is dot-separated labels of
// letters, digits and inner hyphens. None for anything else.
std::optional<std::string> SingleMailAddress(std::string_view text);

}  // namespace korv
