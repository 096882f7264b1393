#pragma once
// A tag for the name of a temporary file that stays this writer's own: "<process id>-<count>",
// the count going up with every call. No other call of this process, and no other process of this
// machine, makes the same tag while this one lives; a writer on another machine sharing the
// folder may, so temporaries are still made exclusively.

#include <string>
#include <string_view>

namespace korv {

std::string UniqueTag();
// Whether text has the form of a tag: digits, '-', digits.
bool IsUniqueTag(std::string_view text);

}  // namespace korv
