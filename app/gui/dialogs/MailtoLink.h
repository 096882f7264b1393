#pragma once
// The e-mail links of the support dialog as the desktop's mail program is to get them. Their
// addresses come from the word files, which anybody who can write the program's folder can
// change, and a mail program takes more from a "mailto:" than an address: files to attach,
// further recipients, headers. Only one plain address passes, with at most a subject and a body.

#include <string_view>

namespace korv {

// True for "mailto:" (any case) followed by one plain address written as is (letters, digits
// and -._~!$'*+ around one '@', nothing percent-encoded) and, after a '?', nothing but a
// "subject" and a "body" field, each at most once, their values percent-encoded where a link
// needs it. No escape may stand for a control byte (%00-%1F, %7F): in a subject a line break
// would start a header of its own; a body may carry line breaks (%0D%0A) and tabs (%09) alone.
bool IsPlainMailtoLink(std::string_view url);

}  // namespace korv
