#pragma once
// How the window calls for attention while alarms wait: it flashes and it plays the configured
// sound. Both go through this interface, so that tests record them instead.

#include <memory>
#include <string>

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

// The desktop's own: QApplication::alert for the flash and QSoundEffect for the sound.
std::unique_ptr<IAlarmAlert> MakeSystemAlarmAlert();

}  // namespace korv
