#pragma once
// For screenshot programs (tests/app/gui/**/*_screenshot.cpp, run under Xvfb): where the PNG
// files go and how a window or an image gets there. A person looks at them after the run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <string>

namespace korv::test {

// <build>/screenshots, made when missing (KORV_SCREENSHOT_DIR; the current folder without it).
inline QString ScreenshotFolder() {
  const char* dir = std::getenv("KORV_SCREENSHOT_DIR");
  const QString folder = dir && *dir ? QString::fromUtf8(dir) : QDir::currentPath();
  QDir().mkpath(folder);
  return folder;
}

// Saves an image as <name>.png; answers the path, empty when it could not be written.
inline std::string SaveScreenshot(const QImage& image, const std::string& name) {
  const QString path = ScreenshotFolder() + "/" + QString::fromStdString(name) + ".png";
  return image.save(path, "PNG") ? path.toStdString() : std::string();
}

// Shows the window, lets it lay out and paint, and saves what it shows.
inline std::string SaveScreenshot(QWidget& window, const std::string& name) {
  window.show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  return SaveScreenshot(window.grab().toImage(), name);
}

// The platform the program runs on: screenshots are meant for a real X server.
inline bool OnXServer() { return QApplication::platformName() == QStringLiteral("xcb"); }

}  // namespace korv::test
