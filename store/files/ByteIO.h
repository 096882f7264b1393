#pragma once
// Little-endian access to stored records. Every shared file of the suite is a byte array with
// fields at fixed offsets; these helpers are the only way code reads or writes such fields.
// An access that would fall outside the buffer reads 0 and writes nothing, so a damaged or
// short record can never take the program outside its memory.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace korv {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

inline bool FitsIn(ConstBytes b, std::size_t off, std::size_t size) {
  return off <= b.size() && size <= b.size() - off;
}

inline std::uint8_t ReadU8(ConstBytes b, std::size_t off) { return FitsIn(b, off, 1) ? b[off] : 0; }

inline std::uint16_t ReadU16(ConstBytes b, std::size_t off) {
  if (!FitsIn(b, off, 2)) return 0;
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}

inline std::uint32_t ReadU32(ConstBytes b, std::size_t off) {
  if (!FitsIn(b, off, 4)) return 0;
  return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
         (static_cast<std::uint32_t>(b[off + 2]) << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
}

inline std::int8_t ReadI8(ConstBytes b, std::size_t off) { return static_cast<std::int8_t>(ReadU8(b, off)); }
inline std::int16_t ReadI16(ConstBytes b, std::size_t off) { return static_cast<std::int16_t>(ReadU16(b, off)); }
inline std::int32_t ReadI32(ConstBytes b, std::size_t off) { return static_cast<std::int32_t>(ReadU32(b, off)); }

inline float ReadF32(ConstBytes b, std::size_t off) {
  std::uint32_t bits = ReadU32(b, off);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline void WriteU8(Bytes b, std::size_t off, std::uint8_t v) {
  if (FitsIn(b, off, 1)) b[off] = v;
}

inline void WriteU16(Bytes b, std::size_t off, std::uint16_t v) {
  if (!FitsIn(b, off, 2)) return;
  b[off] = static_cast<std::uint8_t>(v);
  b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void WriteU32(Bytes b, std::size_t off, std::uint32_t v) {
  if (!FitsIn(b, off, 4)) return;
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void WriteI8(Bytes b, std::size_t off, std::int8_t v) { WriteU8(b, off, static_cast<std::uint8_t>(v)); }
inline void WriteI16(Bytes b, std::size_t off, std::int16_t v) { WriteU16(b, off, static_cast<std::uint16_t>(v)); }
inline void WriteI32(Bytes b, std::size_t off, std::int32_t v) { WriteU32(b, off, static_cast<std::uint32_t>(v)); }

inline void WriteF32(Bytes b, std::size_t off, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  WriteU32(b, off, bits);
}

// Copies raw bytes into a field; bytes that do not fit are dropped.
inline void WriteRaw(Bytes b, std::size_t off, ConstBytes src) {
  if (off > b.size()) return;
  std::size_t n = src.size() < b.size() - off ? src.size() : b.size() - off;
  if (n) std::memcpy(b.data() + off, src.data(), n);
}

}  // namespace korv
