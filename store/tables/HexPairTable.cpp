#include "store/tables/HexPairTable.h"

#include <array>

namespace korv {

namespace {

// Built at compile time: nothing to set up at run time and nothing shared to race on.
constexpr std::array<std::uint8_t, 256> MakeLow() {
  std::array<std::uint8_t, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  return table;
}

constexpr std::array<std::uint8_t, 256> kLow = MakeLow();

}  // namespace

std::uint8_t CHexPairTable::Low(char c) { return kLow[static_cast<unsigned char>(c)]; }

std::uint8_t CHexPairTable::High(char c) { return static_cast<std::uint8_t>(Low(c) << 4); }

std::uint8_t CHexPairTable::Value(char c1, char c2) { return static_cast<std::uint8_t>(High(c1) | Low(c2)); }

}  // namespace korv
