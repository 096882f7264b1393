#pragma once
// printf-style filling of texts that come from outside the program (language texts of the word
// files, which any translator may edit). Only "%s", "%d" and "%ld" are filled, with the arguments
// in order; any other "%" sequence stays as it stands, and a conversion without an argument
// becomes empty text. So a translated text can never read memory it was not given.

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

namespace korv {

// One argument, already turned into text: a number in decimal, a text as it is. A number given
// for "%s" or a text given for "%d" is still shown as it is.
class FormatArg {
 public:
  FormatArg(std::string_view text) : text_(text) {}
  FormatArg(const std::string& text) : text_(text) {}
  FormatArg(const char* text) : text_(text ? text : "") {}
  template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  FormatArg(T number) : text_(std::to_string(number)) {}

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

std::string SafeFormat(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace korv
