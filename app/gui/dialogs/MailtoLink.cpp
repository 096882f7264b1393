#include "app/gui/dialogs/MailtoLink.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "store/exports/MailAddress.h"
#include "store/files/PathLookup.h"

namespace korv {
namespace {

constexpr std::string_view kMailtoScheme = "mailto:";
constexpr std::array<std::string_view, 2> kMailtoFields = {"subject", "body"};

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The characters a link carries as themselves.
bool IsUnreserved(char c) { return IsAsciiLetterOrDigit(c) || std::string_view("-._~").find(c) != std::string_view::npos; }

// An address takes those that addresses are made of, and nothing percent-encoded: a mail program
// would decode such an address into something other than what was checked.
bool IsAddressChar(char c) { return IsUnreserved(c) || std::string_view("!$'*+@").find(c) != std::string_view::npos; }

// A field value takes the few delimiters a mailto value may hold unencoded, and escapes.
bool IsFieldValue(std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%') {
      if (i + 2 >= value.size() || !IsHexDigit(value[i + 1]) || !IsHexDigit(value[i + 2])) return false;
      i += 2;
    } else if (!IsUnreserved(value[i]) && std::string_view("!$'()*+,;:@").find(value[i]) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// "name=value" pairs separated by '&': subject and body alone, each once.
bool IsSubjectAndBody(std::string_view query) {
  std::array<bool, kMailtoFields.size()> seen{};
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string_view field = query.substr(start, end - start);
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos || !IsFieldValue(field.substr(equals + 1))) return false;
    const auto known = std::find_if(kMailtoFields.begin(), kMailtoFields.end(),
                                    [&](std::string_view name) { return EqualsNoCase(field.substr(0, equals), name); });
    if (known == kMailtoFields.end()) return false;
    bool& once = seen[static_cast<std::size_t>(known - kMailtoFields.begin())];
    if (once) return false;
    once = true;
    if (end == query.size()) return true;
    start = end + 1;
  }
}

}  // namespace

bool IsPlainMailtoLink(std::string_view url) {
  if (url.size() < kMailtoScheme.size() || !EqualsNoCase(url.substr(0, kMailtoScheme.size()), kMailtoScheme)) {
    return false;
  }
  url.remove_prefix(kMailtoScheme.size());
  const std::size_t question = url.find('?');
  const std::string_view address = url.substr(0, question);
  if (!std::all_of(address.begin(), address.end(), IsAddressChar) || !SingleMailAddress(address)) return false;
  return question == std::string_view::npos || IsSubjectAndBody(url.substr(question + 1));
}

}  // namespace korv
