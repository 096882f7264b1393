#pragma once
// The heap copy of a text that older objects keep (new code keeps std::string). A null text
// gives null; an empty text gives a new one-byte empty text, never null.

#include <cstring>
#include <memory>

namespace korv {

inline std::unique_ptr<char[]> StrDup(const char* text) {
  if (!text) return nullptr;
  std::size_t size = std::strlen(text) + 1;
  auto copy = std::make_unique<char[]>(size);
  std::memcpy(copy.get(), text, size);
  return copy;
}

}  // namespace korv
