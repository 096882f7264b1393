#pragma once
// Two hexadecimal characters to one byte, as the message and line decoders read them. A
// character that is not hexadecimal counts as 0, so every pair has an answer.

#include <cstdint>

namespace korv {

class CHexPairTable {
 public:
  CHexPairTable() = default;
  virtual ~CHexPairTable() = default;

  // high nibble from c1, low nibble from c2: Value('4', '2') is 0x42, Value('G', '1') is 0x01.
  static std::uint8_t Value(char c1, char c2);
  static std::uint8_t Low(char c);   // 0..15
  static std::uint8_t High(char c);  // Low(c) * 16
};

}  // namespace korv
