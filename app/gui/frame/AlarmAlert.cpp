#include "app/gui/frame/AlarmAlert.h"

#include <QApplication>

#include "app/gui/frame/SoundDevice.h"
#include "app/gui/frame/WavFileCheck.h"
#include "store/files/FolderJoin.h"
#include "store/files/PathLookup.h"
#include "store/text/Cp1252.h"
#include "store/text/LanguageLoader.h"

namespace korv {
namespace {

// The flashed second asks the desktop for attention for that second; the restoring second has
// nothing to undo, as the request ends by itself.
constexpr int kFlashMs = 900;

class CSystemAlarmAlert final : public IAlarmAlert {
 public:
  CSystemAlarmAlert(std::unique_ptr<ISoundDevice> device, std::string defaultSound)
      : device_(std::move(device)), defaultSound_(std::move(defaultSound)) {}

  void Flash(QWidget& window, bool invert) override {
    if (invert) QApplication::alert(&window, kFlashMs);
  }

  // The configured file, else the program's own sound, else the bell.
  void PlaySound(const std::string& wavPath) override {
    const std::string configured = wavPath.empty() ? std::string() : ResolvePathCase(Cp1252ToUtf8(wavPath));
    for (const std::string& path : {configured, defaultSound_}) {
      if (!path.empty() && IsPlayableWav(path) && device_->Play(path)) return;
    }
    device_->Bell();
  }

 private:
  std::unique_ptr<ISoundDevice> device_;
  std::string defaultSound_;
};

}  // namespace

std::unique_ptr<IAlarmAlert> MakeSystemAlarmAlert(std::unique_ptr<ISoundDevice> device, std::string defaultSound) {
  if (!device) device = MakeDesktopSoundDevice();
  if (defaultSound.empty()) defaultSound = JoinFolder(ProgramFolder(), kDefaultAlarmSoundName);
  return std::make_unique<CSystemAlarmAlert>(std::move(device), std::move(defaultSound));
}

}  // namespace korv
