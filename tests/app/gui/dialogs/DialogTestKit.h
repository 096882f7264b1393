#pragma once
// What the dialog tests share: the one QApplication on the offscreen platform, message boxes
// and a launcher that record instead of showing or starting anything, and pinned texts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QString>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

}  // namespace korv::test
