#pragma once
// What the dialog tests share: the one QApplication on the offscreen platform, message boxes
// and a launcher that record instead of showing or starting anything, and pinned texts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QString>
#include <string>
#include <vector>

#include "app/gui/dialogs/LinkStatic.h"
#include "app/gui/dialogs/MessageBoxes.h"
#include "platform/launcher/ProgramLauncher.h"
#include "store/text/LanguageTable.h"

namespace korv::test {

// The program's QApplication lives from before the first test to after the last, and is deleted
// then (not left to the process exit), so that the font cache is released before the leak check.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "dialog-test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};

inline ::testing::Environment* const kGuiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

inline QApplication& GuiApp() { return *qApp; }

// Runs the event loop for a while, so that timers fire.
inline void WaitMs(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct ShownBox {
  QString kind;
  QString caption;
  QString text;
};

class RecordingBoxes : public IMessageBoxes {
 public:
  void Error(QWidget*, const QString& caption, const QString& text) override { shown.push_back({"error", caption, text}); }
  void Warning(QWidget*, const QString& caption, const QString& text) override { shown.push_back({"warning", caption, text}); }
  std::vector<ShownBox> shown;
};

struct Launch {
  std::string program;
  std::vector<std::string> arguments;
  std::string folder;
};

class RecordingLauncher : public IProgramLauncher {
 public:
  bool Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) override {
    launches.push_back({program, arguments, folder});
    return startSucceeds;
  }
  std::vector<Launch> launches;
  bool startSucceeds = true;
};

class RecordingOpener : public ILinkOpener {
 public:
  int Open(const QString& url) override {
    opened.push_back(url);
    return result;
  }
  std::vector<QString> opened;
  int result = kLinkOpened;
};

// A language table whose texts are "T<n>", except those a test sets.
inline CLanguageTable NumberedTexts(std::initializer_list<std::pair<int, const char*>> set = {}) {
  CLanguageTable texts(std::string("/nonexistent"));
  texts.Resize(1100);
  for (int n = 0; n < 1100; ++n) texts.SetText("T" + std::to_string(n), n);
  for (const auto& [n, text] : set) texts.SetText(text, n);
  return texts;
}

}  // namespace korv::test
