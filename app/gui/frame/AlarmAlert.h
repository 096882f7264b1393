#pragma once
// How the window calls for attention while alarms wait: it flashes and it plays the configured
// sound. Both go through this interface, so that tests record them instead.

#include <memory>
#include <string>

#include "app/gui/frame/SoundDevice.h"

class QWidget;

namespace korv {

class IAlarmAlert {
 public:
  virtual ~IAlarmAlert() = default;
  // invert: the flashed look; otherwise the window's normal look again.
  virtual void Flash(QWidget& window, bool invert) = 0;
  // wavPath as stored (Windows-1252, either separator); starts it and returns at once.
  virtual void PlaySound(const std::string& wavPath) = 0;
};

// The program's own alarm sound, installed beside the program.
inline constexpr const char* kDefaultAlarmSoundName = "korvane_alarm.wav";

// The desktop's own: the window manager's attention request for the flash, and the sound on
// the sound device. An alarm always sounds: a sound file that is not set, missing or cannot be
// played gives way to the program's own sound (defaultSound), and that to the bell.
// device null: the desktop's; defaultSound empty: the one beside the program.
std::unique_ptr<IAlarmAlert> MakeSystemAlarmAlert(std::unique_ptr<ISoundDevice> device = nullptr,
                                                  std::string defaultSound = {});

}  // namespace korv
