#pragma once
// The version shown in the window title, the About box and forwarded texts.

namespace korv {

inline const char* GetVersionText() { return "V4.84"; }

}  // namespace korv
