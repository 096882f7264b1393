#pragma once
// For screenshot programs (tests/app/gui/**/*_screenshot.cpp, run under Xvfb): where the PNG
// files go and how a window or an image gets there. A person looks at them after the run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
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

// A picture for the left-hand area of the splash, About and support dialogs, as an
// installation's splash.bmp would give it.
inline void WriteSplashPicture(const std::string& folder) {
  QImage picture(300, 220, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient sky(0, 0, 0, 220);
  sky.setColorAt(0, QColor(40, 90, 160));
  sky.setColorAt(1, QColor(170, 210, 240));
  painter.fillRect(picture.rect(), sky);
  painter.setBrush(QColor(30, 60, 110));
  painter.drawRect(130, 60, 40, 120);
  painter.drawEllipse(100, 30, 100, 50);
  painter.end();
  picture.save(QString::fromStdString(folder + "/splash.bmp"), "BMP");
}

// The platform the program runs on: screenshots are meant for a real X server.
inline bool OnXServer() { return QApplication::platformName() == QStringLiteral("xcb"); }

}  // namespace korv::test
