#include "app/gui/frame/SoundDevice.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <map>

namespace korv {
namespace {

class CDesktopSoundDevice final : public ISoundDevice {
 public:
  // One player per file (the configured one and the fallback), each loaded once. A file that
  // fails to load rings the bell that time, and is refused after that.
  bool Play(const std::string& path) override {
    if (QMediaDevices::audioOutputs().isEmpty()) return false;
    QSoundEffect& sound = SoundOf(path);
    if (sound.status() == QSoundEffect::Error) return false;
    sound.play();
    return true;
  }

  void Bell() override { QApplication::beep(); }

 private:
  QSoundEffect& SoundOf(const std::string& path) {
    std::unique_ptr<QSoundEffect>& sound = sounds_[path];
    if (!sound) {
      sound = std::make_unique<QSoundEffect>();
      QSoundEffect* effect = sound.get();
      QObject::connect(effect, &QSoundEffect::statusChanged, effect, [this, effect] {
        if (effect->status() == QSoundEffect::Error) Bell();
      });
      sound->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    return *sound;
  }

  std::map<std::string, std::unique_ptr<QSoundEffect>> sounds_;  // made on the first sound
};

}  // namespace

std::unique_ptr<ISoundDevice> MakeDesktopSoundDevice() { return std::make_unique<CDesktopSoundDevice>(); }

}  // namespace korv
