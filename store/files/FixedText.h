#pragma once
// Texts in fixed fields of stored records (8-bit Windows-1252, zero-terminated).
// A text written into a field is cut to the field and the rest of the field is zero-filled;
// a text read from a field stops at the first zero or at the field's end, whichever comes first,
// so a field without terminator never runs into the next one.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "store/files/ByteIO.h"

namespace korv {

enum class Terminator { Required, Optional };

// The text as it lies in the record, for as long as the record's bytes stay.
inline std::string_view FixedTextView(ConstBytes b, std::size_t off, std::size_t size) {
  if (off >= b.size()) return {};
  size = std::min(size, b.size() - off);
  const char* p = reinterpret_cast<const char*>(b.data() + off);
  return std::string_view(p, strnlen(p, size));
}
inline std::string ReadFixedText(ConstBytes b, std::size_t off, std::size_t size) {
  return std::string(FixedTextView(b, off, size));
}

// Required: at most size-1 characters, so a terminator always follows (the common case).
// Optional: fields such as 8-character logger ids that may fill the whole field.
inline void WriteFixedText(Bytes b, std::size_t off, std::size_t size, std::string_view text,
                           Terminator term = Terminator::Required) {
  if (off >= b.size() || size == 0) return;
  size = std::min(size, b.size() - off);
  std::size_t room = term == Terminator::Required ? size - 1 : size;
  std::size_t n = std::min(room, text.size());
  if (n) std::memcpy(b.data() + off, text.data(), n);
  std::memset(b.data() + off + n, 0, size - n);
}

// Bounded copy into a plain char buffer of a given capacity (always terminated, zero-filled).
inline void CopyBounded(char* dst, std::size_t capacity, std::string_view text) {
  if (capacity == 0) return;
  std::size_t n = std::min(capacity - 1, text.size());
  if (n) std::memcpy(dst, text.data(), n);
  std::memset(dst + n, 0, capacity - n);
}

}  // namespace korv
