// The dialogs as an operator sees them: the data time period dialog of a site with two channels
// of data, the help bar on the program's own help text after a search, and the technical
// support dialog with its links (with and without its picture and text files).

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <filesystem>

#include "app/gui/app/WordFilesWait.h"
#include "app/gui/dialogs/DataTimePeriodDialog.h"
#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/dialogs/HelpBar.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/dialogs/SupportDialog.h"
#include "app/gui/support/EnglishTexts.h"
#include "app/gui/support/Screenshot.h"
#include "app/support/HeldFile.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SitePaths.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"

namespace korv {
namespace {

using namespace test;

TEST(DialogScreenshots, DataTimePeriodDialog) {
  EXPECT_TRUE(OnXServer()) << "run under Xvfb (ctest -L screenshot)";
  ScratchFolder dir;
  SiteSettings sites = WriteSiteWithTwoChannels(dir, "Inlet pressure", "Outlet flow");
  CLanguageTable texts = EnglishTexts();
  RecordingLauncher launcher;
  RecordingBoxes boxes;
  // Each choice that shows the date row: days up to a date, days up to now, between two dates.
  const std::pair<int, const char*> choices[] = {{kPeriodDaysUpToDate, "data_time_period_dialog"},
                                                 {kPeriodDaysUpToNow, "data_time_period_dialog_up_to_now"},
                                                 {kPeriodBetweenDates, "data_time_period_dialog_between_dates"}};
  for (const auto& [type, name] : choices) {
    const DataPeriodRecord period{type, 14, DaySeconds(2024, 5, 20), 2};
    CDataTimePeriodDialog dialog("AB12", "345", &period, {texts, sites, dir.Path(), 3, launcher, boxes},
                                 DaySeconds(2024, 5, 20));
    EXPECT_FALSE(SaveScreenshot(dialog, name).empty());
  }
}

// The period dialog while a sibling holds the site database: the channels without their names,
// and the note that says why.
TEST(DialogScreenshots, DataTimePeriodDialogWhileTheDatabaseIsHeld) {
  ScratchFolder dir;
  SiteSettings sites = WriteSiteWithTwoChannels(dir, "Inlet pressure", "Outlet flow");
  CLanguageTable texts = EnglishTexts();
  RecordingLauncher launcher;
  RecordingBoxes boxes;
  HeldFile held(dir / "DATA/loggerdb.idx", HeldFile::Hold::kExclusive);
  ASSERT_TRUE(held.Ok());
  const DataPeriodRecord period{kPeriodDaysUpToNow, 7, DaySeconds(2024, 5, 20), 0};
  CDataTimePeriodDialog dialog("AB12", "345", &period, {texts, sites, dir.Path(), 3, launcher, boxes},
                               DaySeconds(2024, 5, 20));
  EXPECT_TRUE(dialog.ChannelsWaitNote()->isVisibleTo(&dialog));
  EXPECT_FALSE(SaveScreenshot(dialog, "data_time_period_dialog_database_held").empty());
}

// The word files held at the start: the small window that waits for them.
TEST(DialogScreenshots, WordFileWait) {
  ScratchFolder dir;
  for (const char* name : {"alinword.eng", "gnrlword.eng"}) {
    std::filesystem::copy_file(std::string(KORV_TEST_TOOLS_DIR) + "/" + name, dir / name);
  }
  auto held = std::make_unique<HeldFile>(dir / "gnrlword.eng", HeldFile::Hold::kExclusive);
  ASSERT_TRUE(held->Ok());
  CLanguageTable table(dir.Path());
  EXPECT_TRUE(LoadLanguageOnceFree(table, kProgramWordFiles, dir.Path(), [&](QWidget& window) {
    if (!held) return;
    EXPECT_FALSE(SaveScreenshot(window, "word_file_wait").empty());
    held.reset();
  }));
}

TEST(DialogScreenshots, HelpBarAfterASearch) {
  QWidget frame;
  frame.resize(900, 640);
  CLanguageTable texts = EnglishTexts();
  CHelpBar bar(HelpBarTexts{UiText(texts, 790), UiText(texts, 723), UiText(texts, 724), UiText(texts, 725),
                            UiText(texts, 726), UiText(texts, 729)},
               HelpBarFiles{{KORV_TEST_TOOLS_DIR}, "eng"}, &frame);
  bar.setGeometry(900 - bar.sizeHint().width(), 0, bar.sizeHint().width(), 640);
  bar.SearchEdit()->setText("modem");
  frame.show();
  bar.Search();
  EXPECT_GT(bar.Results()->count(), 1) << "the help text beside the program mentions modems";
  EXPECT_FALSE(SaveScreenshot(frame, "help_bar_search").empty());
}

// With techsprt.txt alone, with splash.bmp too, and with neither file.
TEST(DialogScreenshots, TechnicalSupportDialog) {
  struct Shot {
    const char* name;
    bool picture, supportText;
  } shots[] = {{"technical_support_dialog", false, true},
               {"technical_support_dialog_with_picture", true, true},
               {"technical_support_dialog_without_files", false, false}};
  CLanguageTable texts = EnglishTexts();
  RecordingOpener opener;
  RecordingBoxes boxes;
  for (const Shot& shot : shots) {
    ScratchFolder dir;
    if (shot.picture) WriteSplashPicture(dir.Path());
    if (shot.supportText) {
      dir.Write("techsprt.txt",
                "Support is available on weekdays\r\nfrom 8:00 to 18:00.\r\n\r\nPlease have your site id ready.\r\n");
    }
    CSupportDlg dialog({UiText(texts, 109), {UiText(texts, 621), UiText(texts, 622), UiText(texts, 623)},
                        {UiText(texts, 624), UiText(texts, 625), UiText(texts, 626)}},
                       dir.Path(), opener, boxes);
    dialog.SetFooterText(UiText(texts, 89));
    EXPECT_FALSE(SaveScreenshot(dialog, shot.name).empty());
  }
}

}  // namespace
}  // namespace korv
