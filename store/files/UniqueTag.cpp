/*
 * Builds and checks temporary-file tags "<process id>-<count>", the count coming from one atomic
 * counter shared by every thread of the process.
 */
#include "store/files/UniqueTag.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace korv {

std::string UniqueTag() {
  static std::atomic<unsigned long long> count{0};
  // fetch_add returns the value before the increment, so the first call of a process with id 4711
  // gives "4711-1".
  return std::to_string(::getpid()) + "-" + std::to_string(count.fetch_add(1) + 1);
}

bool IsUniqueTag(std::string_view text) {
  const auto digits = [](std::string_view part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t dash = text.find('-');
  return dash != std::string_view::npos && digits(text.substr(0, dash)) && digits(text.substr(dash + 1));
}

}  // namespace korv
