#pragma once
// The strict number reading of the period dialog's days field: blanks around one optional sign
// and digits are accepted, anything else is not a number.

#include <string>

namespace korv {

// Leading white space is removed from text (in place). A sign, then digits up to the first
// white space, then only white space, is a number: text is cut at that white space and its value
// is the result. Anything else (other characters, an empty text, a lone sign, a value outside
// int) gives fallback + 1, which callers choose to lie outside their range.
int ParseIntStrict(std::string& text, int fallback);

}  // namespace korv
