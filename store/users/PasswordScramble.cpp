/*
 * Converts between the clear and the stored password forms. Both directions place bytes through
 * ClearPosition, so unscrambling undoes the scrambled order exactly.
 */
#include "store/users/PasswordScramble.h"

#include <cstdint>

#include "store/users/UserFileLayout.h"

namespace korv {
namespace {

// Where the i-th unscrambled byte goes in a text of length n.
std::size_t ClearPosition(std::size_t i, std::size_t n) {
  // Example for n = 5: i = 0, 1, 2, 3, 4 map to positions 4, 0, 3, 1, 2.
  return i % 2 == 0 ? n - 1 - i / 2 : i / 2;
}

}  // namespace

std::string UnscramblePassword(std::string_view scrambled) {
  const std::size_t n = scrambled.size();
  std::string clear(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    auto stored = static_cast<std::uint8_t>(scrambled[i]);
    // Adding i back and subtracting the constant reverses the scramble modulo 256.
    auto byte = static_cast<std::uint8_t>(stored + i - kPasswordScrambleConstant);
    clear[ClearPosition(i, n)] = static_cast<char>(byte);
  }
  return clear;
}

std::optional<std::string> ScramblePassword(std::string_view clear) {
  const std::size_t n = clear.size();
  std::string stored(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    auto byte = static_cast<std::uint8_t>(clear[ClearPosition(i, n)]);
    if (byte == 0) return std::nullopt;
    auto out = static_cast<std::uint8_t>(byte - i + kPasswordScrambleConstant);
    if (out == 0) return std::nullopt;
    stored[i] = static_cast<char>(out);
  }
  return stored;
}

}  // namespace korv
