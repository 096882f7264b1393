/*
 * Blanks password values in place in the process's own argument strings, using explicit_bzero so
 * the wipe is not dropped as a dead store.
 */
#include "store/users/LogonArguments.h"

#include <string.h>  // explicit_bzero

#include <string_view>

namespace korv {

int ScrubPasswordArguments(int argc, char** argv) {
  constexpr std::string_view kKey = "password=";
  int blanked = 0;
  for (int i = 1; i < argc && argv; ++i) {
    char* arg = argv[i];
    if (!arg || std::string_view(arg).substr(0, kKey.size()) != kKey) continue;
    char* value = arg + kKey.size();
    std::size_t length = strlen(value);
    // An empty value is skipped and not counted.
    if (length == 0) continue;
    explicit_bzero(value, length);
    ++blanked;
  }
  return blanked;
}

}  // namespace korv
