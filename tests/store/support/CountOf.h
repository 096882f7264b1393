#pragma once
// How many times a text (an error log, a file read whole) holds another.

#include <string>

namespace korv::test {

inline int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace korv::test
