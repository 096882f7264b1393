#pragma once
// What the dialog tests share: the one QApplication on the offscreen platform, message boxes
// and a launcher that record instead of showing or starting anything, pinned texts, and a
// picture file with the colours a window paints.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QString>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/gui/dialogs/DialogUnits.h"
#include "app/gui/dialogs/LinkStatic.h"
#include "app/gui/grid/ViewPrompts.h"
#include "app/gui/support/QtEnvironment.h"
#include "app/gui/support/RecordingLauncher.h"
#include "platform/launcher/ProgramLauncher.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SitePaths.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"
#include "store/text/LanguageTable.h"

namespace korv::test {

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
  int Show(QWidget*, const QString& text, const QString& caption, BoxIcon icon, BoxButtons) override {
    shown.push_back({icon == BoxIcon::kError ? "error" : icon == BoxIcon::kWarning ? "warning" : "other", caption, text});
    return kBoxOk;
  }
  std::vector<ShownBox> shown;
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

// The site AB12345 in a logger database below <dir>/DATA, with texts for channels 1 and 3 and the
// data files of those two channels in its site folder, named as a Windows install spells them.
inline SiteSettings WriteSiteWithTwoChannels(const ScratchFolder& dir, const std::string& text1, const std::string& text3) {
  SiteSettings sites = TestSiteSettings(dir / "DATA", dir.Path());
  auto site = MakeSite(sites, "AB12345", "Reservoir");
  SetSiteChannelText(*site, 0, text1);
  SetSiteChannelText(*site, 2, text3);
  std::filesystem::create_directories(dir / "DATA");
  CSiteDatabaseWriter writer(dir / "DATA", "loggerdb");
  writer.Add("AB12345", *site);
  EXPECT_TRUE(writer.Write());
  std::string part1 = "AB12", part2 = "345";
  const std::string folder = BuildSiteDataPath(part1, part2, sites);
  std::filesystem::create_directories(folder);
  for (const char* name : {"A0001001.01H", "a1234001.03h"}) std::ofstream(folder + "/" + name) << "x";
  return sites;
}

// A splash.bmp of one colour all over, as an installation could give it.
inline const QColor kSplashColour(40, 90, 160);
inline void WriteSplashBitmap(const std::string& folder) {
  QImage picture(120, 90, QImage::Format_RGB32);
  picture.fill(kSplashColour);
  ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/splash.bmp"), "BMP"));
}

// The colours a window paints in an area of its own once it shows, each once.
inline std::set<QRgb> ColoursIn(QWidget& window, const QRect& area) {
  window.show();
  QApplication::processEvents();
  const QImage shown = window.grab(area).toImage();
  std::set<QRgb> colours;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) colours.insert(shown.pixel(x, y));
  }
  return colours;
}

// The picture area of the splash and support dialogs (at the left, above the bottom line): the
// colours it shows, and those it should show: the dialog's background, and splash.bmp's colour
// with the file.
inline std::set<QRgb> PictureAreaColours(QWidget& dialog) {
  return ColoursIn(dialog, DialogUnits(dialog, 3, 3, 218, 152));
}
inline std::set<QRgb> PictureAreaShould(const QWidget& dialog, bool withPicture) {
  const QRgb background = dialog.palette().color(QPalette::Window).rgb();
  return withPicture ? std::set<QRgb>{background, kSplashColour.rgb()} : std::set<QRgb>{background};
}

}  // namespace korv::test
