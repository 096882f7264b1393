#include "store/files/UniqueTag.h"

#include <unistd.h>

#include <atomic>

namespace korv {

std::string UniqueTag() {
  static std::atomic<unsigned long long> count{0};
  return std::to_string(::getpid()) + "-" + std::to_string(count.fetch_add(1) + 1);
}

}  // namespace korv
