#pragma once
// Upper-case hexadecimal digits as the logger protocols write and read them.

#include <cstdint>
#include <string>

namespace korv::hex {

// -1 for a character that is not a hexadecimal digit.
inline int HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte of two digits, high first; -1 when either is not a digit.
inline int HexPair(std::uint8_t high, std::uint8_t low) {
  const int h = HexDigit(high);
  const int l = HexDigit(low);
  return h < 0 || l < 0 ? -1 : h << 4 | l;
}

inline void AppendHexByte(std::string& out, std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[b >> 4];
  out += kDigits[b & 0x0F];
}

}  // namespace korv::hex
