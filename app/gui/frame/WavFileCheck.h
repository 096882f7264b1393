#pragma once
// Whether a file is a sound the desktop's player can start: a RIFF WAVE file with plain PCM or
// float samples of 8 to 32 bits and a data chunk. The alarm sound is checked before it is
// started, so that a missing or broken file is known at once and the fallback sounds instead.

#include <string>

namespace korv {

bool IsPlayableWav(const std::string& path);

}  // namespace korv
