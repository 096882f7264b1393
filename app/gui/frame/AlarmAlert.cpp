#include "app/gui/frame/AlarmAlert.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>

#include "store/text/Cp1252.h"

namespace korv {
namespace {

// The flashed second asks the desktop for attention for that second; the restoring second has
// nothing to undo, as the request ends by itself.
constexpr int kFlashMs = 900;

class CSystemAlarmAlert final : public IAlarmAlert {
 public:
  void Flash(QWidget& window, bool invert) override {
    if (invert) QApplication::alert(&window, kFlashMs);
  }

  void PlaySound(const std::string& wavPath) override {
    if (wavPath.empty()) return;
    QString path = QString::fromStdString(Cp1252ToUtf8(wavPath));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!sound_) sound_ = std::make_unique<QSoundEffect>();
    const QUrl url = QUrl::fromLocalFile(path);
    if (sound_->source() != url) sound_->setSource(url);
    sound_->play();
  }

 private:
  std::unique_ptr<QSoundEffect> sound_;  // made on the first sound: no audio set-up before
};

}  // namespace

std::unique_ptr<IAlarmAlert> MakeSystemAlarmAlert() { return std::make_unique<CSystemAlarmAlert>(); }

}  // namespace korv
