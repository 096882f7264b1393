#pragma once
// What plays the alarm sound: a sound file, or the desktop's bell. The alert goes through this
// interface, so that tests record what would sound instead.

#include <memory>
#include <string>

namespace korv {

class ISoundDevice {
 public:
  virtual ~ISoundDevice() = default;
  // Starts the sound file at path (local, UTF-8) and returns at once; false when this device
  // cannot play it (no audio output, or the file failed to load before).
  virtual bool Play(const std::string& path) = 0;
  virtual void Bell() = 0;
};

// The desktop's: Qt Multimedia for the files, the window system's bell.
std::unique_ptr<ISoundDevice> MakeDesktopSoundDevice();

}  // namespace korv
