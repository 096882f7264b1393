#include "store/text/SafeFormat.h"

namespace korv {
namespace {

// Length of the conversion at format[at] ('%' included) when it is one that is filled, else 0.
std::size_t FilledConversionLength(std::string_view format, std::size_t at) {
  std::string_view rest = format.substr(at);
  if (rest.starts_with("%s") || rest.starts_with("%d")) return 2;
  if (rest.starts_with("%ld")) return 3;
  return 0;
}

}  // namespace

std::string SafeFormat(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size());
  const FormatArg* next = args.begin();
  for (std::size_t at = 0; at < format.size();) {
    std::size_t length = format[at] == '%' ? FilledConversionLength(format, at) : 0;
    if (length == 0) {
      out += format[at++];
      continue;
    }
    if (next != args.end()) out += (next++)->Text();
    at += length;
  }
  return out;
}

}  // namespace korv
