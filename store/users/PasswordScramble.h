#pragma once
// The suite's stored password form. Byte i of the stored text is the clear byte that lands there
// minus i plus kPasswordScrambleConstant (mod 256); the clear bytes are laid out alternately from
// the end backwards and from the start forwards (first clear byte last, second first, third
// second-to-last, ...). It hides a password from a casual look only: it is no protection.

#include <optional>
#include <string>
#include <string_view>

namespace korv {

// The clear text of a stored (scrambled) text; the result has the same length.
std::string UnscramblePassword(std::string_view scrambled);

// The stored form of a clear password, or nothing when the password or its stored form would
// hold a zero byte (the stored text is zero-terminated, so it could not be read back).
std::optional<std::string> ScramblePassword(std::string_view clear);

}  // namespace korv
