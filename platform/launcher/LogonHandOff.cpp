#include "platform/launcher/LogonHandOff.h"

#include <stdlib.h>
#include <string.h>  // explicit_bzero

#include <string_view>

extern char** environ;

namespace korv {

namespace {

// Takes the value of one variable and blanks it where the process keeps it: the block the
// process was started with is what /proc/<pid>/environ shows.
std::optional<std::string> TakeVariable(const char* name) {
  const std::string prefix = std::string(name) + "=";
  std::optional<std::string> value;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::string_view(*entry).substr(0, prefix.size()) != prefix) continue;
    char* text = *entry + prefix.size();
    value = std::string(text);
    explicit_bzero(text, strlen(text));
  }
  unsetenv(name);
  return value;
}

}  // namespace

EnvironmentVariables LogonHandOffVariables(const char* name, const char* password) {
  if (!name || !password) return {};
  return {{kHandedUserVariable, name}, {kHandedPasswordVariable, password}};
}

std::optional<HandedLogon> TakeHandedLogon() {
  std::optional<std::string> name = TakeVariable(kHandedUserVariable);
  std::optional<std::string> password = TakeVariable(kHandedPasswordVariable);
  if (!name || !password) return std::nullopt;
  return HandedLogon{std::move(*name), std::move(*password)};
}

}  // namespace korv
