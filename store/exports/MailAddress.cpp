/*
 * Checks that a text is exactly one e-mail address and returns its bare form. Blanks are trimmed
 * and an optional display name before angle brackets is checked and dropped. The rest must split
 * at its first '@' into a local part and a domain that pass length and character rules. Nothing is
 * rewritten: a text that fails any rule gives no address.
 */
#include "store/exports/MailAddress.h"

#include <algorithm>

namespace korv {
namespace {

constexpr std::size_t kMaxLocalPart = 64;
constexpr std::size_t kMaxDomain = 253;
constexpr std::size_t kMaxLabel = 63;
constexpr std::string_view kAtomSigns = "!#$%&'*+-/=?^_`{|}~";

bool IsAtomChar(char c) { return IsAsciiLetterOrDigit(c) || kAtomSigns.find(c) != std::string_view::npos; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Parts separated by single dots, none empty, each passing the test.
template <typename PartTest>
bool DotSeparated(std::string_view text, PartTest partOk) {
  // An empty text, a leading or trailing dot, or two dots in a row each yield an empty part and
  // fail; "a.b" passes with parts "a" and "b".
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty() || !partOk(part)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool IsLocalPart(std::string_view local) {
  // The 64-character limit covers the whole local part, dots included, and is checked before any
  // split.
  return local.size() <= kMaxLocalPart &&
         DotSeparated(local, [](std::string_view atom) { return std::all_of(atom.begin(), atom.end(), IsAtomChar); });
}

bool IsDomain(std::string_view domain) {
  return domain.size() <= kMaxDomain && DotSeparated(domain, [](std::string_view label) {
           // front() and back() are safe here because DotSeparated never passes an empty part to
           // the test.
           return label.size() <= kMaxLabel && label.front() != '-' && label.back() != '-' &&
                  std::all_of(label.begin(), label.end(), [](char c) { return IsAsciiLetterOrDigit(c) || c == '-'; });
         });
}

bool IsPlainAddress(std::string_view address) {
  const std::size_t at = address.find('@');
  // The first '@' splits the text; a second one fails, since neither atoms nor labels may hold
  // '@'.
  return at != std::string_view::npos && IsLocalPart(address.substr(0, at)) && IsDomain(address.substr(at + 1));
}

// A display name in front of "<address>": any text but the characters that separate or quote
// addresses, and no control characters.
bool IsDisplayName(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || std::string_view("<>@,;:\"\\[]()").find(c) != std::string_view::npos;
  });
}

}  // namespace

bool IsAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::optional<std::string> SingleMailAddress(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.back() == '>') {
    const std::size_t open = text.find('<');
    // An empty display name passes, so "<a@b>" is accepted; a text ending in '>' without any '<'
    // is refused.
    if (open == std::string_view::npos || !IsDisplayName(TrimBlanks(text.substr(0, open)))) return std::nullopt;
    // Drops the brackets: for "Ann <a@b>" (size 9, open 4) this keeps substr(5, 3), which is
    // "a@b"; a blank inside the brackets then fails the plain check.
    text = text.substr(open + 1, text.size() - open - 2);
  }
  if (!IsPlainAddress(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace korv
