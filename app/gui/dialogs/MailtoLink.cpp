#include "app/gui/dialogs/MailtoLink.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "store/exports/MailAddress.h"
#include "store/files/PathLookup.h"

namespace korv {
namespace {

constexpr std::string_view kMailtoScheme = "mailto:";
constexpr std::string_view kBodyField = "body";
constexpr std::array<std::string_view, 2> kMailtoFields = {"subject", kBodyField};

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The characters a link carries as themselves.
bool IsUnreserved(char c) { return IsAsciiLetterOrDigit(c) || std::string_view("-._~").find(c) != std::string_view::npos; }

// An address takes those that addresses are made of, and nothing percent-encoded: a mail program
// would decode such an address into something other than what was checked.
bool IsAddressChar(char c) { return IsUnreserved(c) || std::string_view("!$'*+@").find(c) != std::string_view::npos; }

int HexValue(char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10); }

// A control byte hidden behind an escape: a mail program decodes it, and in a subject a line break
// starts a header of its own (another recipient, an attachment).
bool IsControlByte(int byte) { return byte < 0x20 || byte == 0x7F; }

// The escapes a body may carry although they decode to control bytes: a tab, and a line break
// written as a mailto writes it, CR LF.
std::size_t BodyControlEscape(std::string_view rest) {
  if (rest.size() >= 6 && EqualsNoCase(rest.substr(0, 6), "%0D%0A")) return 6;
  if (rest.size() >= 3 && EqualsNoCase(rest.substr(0, 3), "%09")) return 3;
  return 0;
}

// A field value takes the few delimiters a mailto value may hold unencoded, and escapes of
// anything but a control byte (a body: but a line break or a tab).
bool IsFieldValue(std::string_view value, bool body) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%') {
      if (i + 2 >= value.size() || !IsHexDigit(value[i + 1]) || !IsHexDigit(value[i + 2])) return false;
      if (const std::size_t allowed = body ? BodyControlEscape(value.substr(i)) : 0; allowed != 0) {
        i += allowed - 1;
        continue;
      }
      if (IsControlByte(HexValue(value[i + 1]) * 16 + HexValue(value[i + 2]))) return false;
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
    if (equals == std::string_view::npos) return false;
    const auto known = std::find_if(kMailtoFields.begin(), kMailtoFields.end(),
                                    [&](std::string_view name) { return EqualsNoCase(field.substr(0, equals), name); });
    if (known == kMailtoFields.end() || !IsFieldValue(field.substr(equals + 1), *known == kBodyField)) return false;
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
