/*
 * Loads the word files before the main window exists and, while one is held, waits for it in a
 * window of its own. LoadLanguageOnceFree makes one try; on a held file it logs once, shows the
 * window and runs a nested event loop that a one-second timer retries. CloseEndsLoop ends that
 * loop when the operator closes the window.
 */
#include "app/gui/app/WordFilesWait.h"

#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <filesystem>
#include <system_error>

#include "app/gui/grid/StoreWaitTexts.h"
#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

constexpr int kRetryMs = 1000;

// No word file is read yet: the window's words are the program's own. A file of the current
// folder is named by where it lies.
QString WaitText(const std::string& held) {
  std::error_code error;
  // The error_code form never throws; a path that cannot be made absolute is shown as given.
  const std::filesystem::path absolute = std::filesystem::absolute(held, error);
  return FileWaitText(QStringLiteral("Korvane"), QStringLiteral("its word file"), error ? held : absolute.string()) +
         QStringLiteral("\nIt starts as soon as the file can be read.");
}

// Ends the wait when the operator closes the window.
class CloseEndsLoop : public QObject {
 public:
  explicit CloseEndsLoop(QEventLoop& loop) : loop_(loop) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      closed_ = true;
      loop_.quit();
    }
    // The close event is only watched, not filtered out, so the window still closes.
    return QObject::eventFilter(watched, event);
  }
  bool Closed() const { return closed_; }

 private:
  QEventLoop& loop_;
  bool closed_ = false;
};

}  // namespace

bool LoadLanguageOnceFree(CLanguageTable& table, std::span<const WordFileRange> files, const std::string& programFolder,
                          const std::function<void(QWidget&)>& shown) {
  std::string held;
  LoadLanguage(table, files, programFolder, &held);
  // An empty held name means every file was read: no window and no log line.
  if (held.empty()) return true;
  AppendFileErrorLine(FileWaitLogLine("the start", held));
  QWidget window;
  window.setObjectName(QStringLiteral("wordFileWait"));
  window.setWindowTitle(QStringLiteral("Korvane"));
  auto* text = new QLabel(WaitText(held), &window);
  text->setWordWrap(true);
  text->setMinimumWidth(420);
  (new QVBoxLayout(&window))->addWidget(text);
  window.show();
  QEventLoop loop;
  QTimer retry;
  retry.setInterval(kRetryMs);
  QObject::connect(&retry, &QTimer::timeout, &loop, [&] {
    // Each retry reloads the whole set, and the text then names whichever file is held now.
    LoadLanguage(table, files, programFolder, &held);
    if (held.empty()) {
      loop.quit();
      return;
    }
    text->setText(WaitText(held));
    if (shown) shown(window);
  });
  CloseEndsLoop closing(loop);
  window.installEventFilter(&closing);
  retry.start();
  if (shown) shown(window);
  // A shown callback may already have closed the window, and exec would then never be quit.
  if (!closing.Closed()) loop.exec();
  // A close wins even when the last retry succeeded.
  return !closing.Closed() && held.empty();
}

}  // namespace korv
