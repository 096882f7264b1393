#pragma once
// Passwords are wiped from memory when they are dropped, so that a later crash dump or a reused
// heap block does not hand them on.

#include <string.h>  // explicit_bzero

#include <optional>
#include <string>

namespace korv {

inline void WipeText(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

inline void WipeText(std::optional<std::string>& text) {
  if (text) WipeText(*text);
  text.reset();
}

}  // namespace korv
