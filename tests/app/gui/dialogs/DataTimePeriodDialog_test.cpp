/*
 * Drives CDataTimePeriodDialog on a scratch site whose folder holds the data files of channels 1
 * and 3, with a recording launcher and recording message boxes in place of real ones. Texts are
 * numbered "T<n>" apart from three set by the fixture, so a widget's text shows which text number
 * it uses. The tests check the controls the dialog opens with, the channel list, checking of the
 * days field on focus-out, what Ok launches for each picker order, the date row of each period
 * type in English, and ShowGraphDialog without an alarm.
 */
#include "app/gui/dialogs/DataTimePeriodDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "app/gui/dialogs/GraphDialogCommand.h"
#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/support/EnglishTexts.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SitePaths.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"

namespace korv {
namespace {

// A one-character file is enough for the viewer to be found at that path.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// 10:00 on 20 May 2024; the pickers show its day, and day counts step back from that day's
// midnight.
const ProgramSeconds kNow = DaySeconds(2024, 5, 20) + 10 * 3600;

// A site AB12345 whose data folder holds the data files of channels 1 and 3, written as a Windows
// install spells them.
class PeriodDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GuiApp();
    sites_ = test::WriteSiteWithTwoChannels(dir_, "Pressure", "Flow");
  }

  // Date order 5 is year/month/day, which is why the Ok test expects "2024/05/20"; dir_ is where
  // the viewer is sought and the folder it starts in.
  PeriodDialogContext Context() { return {texts_, sites_, dir_.Path(), 5, launcher_, boxes_}; }

  std::unique_ptr<CDataTimePeriodDialog> Open(const DataPeriodRecord& period) {
    return std::make_unique<CDataTimePeriodDialog>("AB12", "345", &period, Context(), kNow);
  }

  template <typename T>
  static T* Child(QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(name);
  }

  test::ScratchFolder dir_;
  SiteSettings sites_;
  // 126 and 131 give the channel list's texts, 986 the title, so the title reads "Period of
  // AB12345".
  CLanguageTable texts_ = test::NumberedTexts({{126, "Channel %d"}, {131, "All channels"}, {986, "Period of %s"}});
  test::RecordingLauncher launcher_;
  test::RecordingBoxes boxes_;
};

TEST_F(PeriodDialogTest, OpensOnSevenDaysUpToNowWithTodayAndTheDaySevenDaysEarlier) {
  // 7 days up to now: the second picker shows 13 May, seven days before 20 May, while the first
  // picker is hidden and the label is text 992.
  auto dialog = Open({kPeriodDaysUpToNow, 7, kNow, kAllChannels});
  EXPECT_EQ(dialog->windowTitle(), "Period of AB12345");
  auto* periods = Child<QComboBox>(*dialog, "periodList");
  ASSERT_EQ(periods->count(), 9);
  EXPECT_EQ(periods->currentData().toInt(), kPeriodDaysUpToNow);
  EXPECT_EQ(periods->itemText(6), "T526 T950");
  EXPECT_EQ(Child<QLineEdit>(*dialog, "daysEdit")->text(), "7");
  EXPECT_EQ(Child<QDateEdit>(*dialog, "datePicker")->date(), QDate(2024, 5, 20));
  EXPECT_EQ(Child<QDateEdit>(*dialog, "otherPicker")->date(), QDate(2024, 5, 13));
  EXPECT_FALSE(Child<QDateEdit>(*dialog, "datePicker")->isVisibleTo(dialog.get()));
  EXPECT_TRUE(Child<QLineEdit>(*dialog, "daysEdit")->isVisibleTo(dialog.get()));
  EXPECT_EQ(Child<QLabel>(*dialog, "dateLabel")->text(), "T992");
}

TEST_F(PeriodDialogTest, OffersTheChannelsWithDataAndSelectsTheAlarmsOwn) {
  // Only channels with data files are listed, then All channels last; item data is zero-based, so
  // record channel 2 selects "Channel 3 - Flow".
  auto dialog = Open({kPeriodDaysUpToNow, 7, kNow, 2});
  auto* channels = Child<QComboBox>(*dialog, "channelList");
  ASSERT_EQ(channels->count(), 3);
  EXPECT_EQ(channels->itemText(0), "Channel 1 - Pressure");
  EXPECT_EQ(channels->itemText(1), "Channel 3 - Flow");
  EXPECT_EQ(channels->itemText(2), "All channels");
  EXPECT_EQ(channels->currentData().toInt(), 2);
  EXPECT_EQ(dialog->Period().channel, 2);
}

TEST_F(PeriodDialogTest, AChannelWithoutDataFallsBackToAllChannels) {
  // Record channel 1 ("Channel 2") has no data file, so the list falls to All channels at index 2
  // and the period follows it.
  auto dialog = Open({kPeriodDaysUpToNow, 7, kNow, 1});
  EXPECT_EQ(Child<QComboBox>(*dialog, "channelList")->currentIndex(), 2);
  EXPECT_EQ(dialog->Period().channel, kAllChannels);
}

TEST_F(PeriodDialogTest, AnUnknownSiteListsItsDataFilesWithEmptyTexts) {
  // Site 999 is not in the database and has no data files, so only the All channels item is
  // offered, even with no record.
  auto dialog = std::make_unique<CDataTimePeriodDialog>("AB12", "999", nullptr, Context(), kNow);
  auto* channels = Child<QComboBox>(*dialog, "channelList");
  ASSERT_EQ(channels->count(), 1);
  EXPECT_EQ(channels->itemText(0), "All channels");
}

struct DaysCase {
  const char* name;
  const char* typed;
  int days;
  bool errorBox;
};
void PrintTo(const DaysCase& c, std::ostream* os) { *os << c.name; }

class DaysEntryTest : public PeriodDialogTest, public ::testing::WithParamInterface<DaysCase> {};

// On focus-out a valid entry replaces the days and the field is rewritten as the plain number ("
// 12 " becomes "12"); an invalid one keeps 7 and shows one "Error" box with text 547.
TEST_P(DaysEntryTest, LeavingTheDaysFieldChecksTheNumber) {
  auto dialog = Open({kPeriodDaysUpToNow, 7, kNow, kAllChannels});
  dialog->show();
  auto* days = Child<QLineEdit>(*dialog, "daysEdit");
  days->setFocus();
  days->setText(GetParam().typed);
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(days, &out);
  EXPECT_EQ(dialog->Period().days, GetParam().days);
  EXPECT_EQ(days->text(), QString::number(GetParam().days));
  ASSERT_EQ(boxes_.shown.size(), GetParam().errorBox ? 1u : 0u);
  if (GetParam().errorBox) {
    EXPECT_EQ(boxes_.shown[0].caption, "Error");
    EXPECT_EQ(boxes_.shown[0].text, "T547");
  }
  // A start before 1970 shows 1 January 1970.
  const ProgramSeconds other = DaySeconds(2024, 5, 20) - GetParam().days * kSecondsPerDay;
  // The second picker moves to 20 May's midnight minus the days; 99999 days falls before 1970, so
  // it is clamped to 0.
  EXPECT_EQ(PickerMidnight(*Child<QDateEdit>(*dialog, "otherPicker")), std::max<ProgramSeconds>(other, 0));
}

INSTANTIATE_TEST_SUITE_P(Entries, DaysEntryTest,
                         ::testing::Values(DaysCase{"Accepted", "30", 30, false}, DaysCase{"Largest", "99999", 99999, false},
                                           DaysCase{"BlanksAround", " 12 ", 12, false}, DaysCase{"PlusSign", "+9", 9, false},
                                           DaysCase{"Zero", "0", 7, true}, DaysCase{"Empty", "", 7, true},
                                           DaysCase{"Negative", "-5", 7, true}, DaysCase{"Letters", "1x", 7, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeriodDialogTest, OkStartsTheViewerFoundInAnyCaseWithTheArgumentWords) {
  // The file name is upper case, while the missing-viewer box names "ostrel32", so the lookup
  // ignores case.
  Touch(dir_ / "OSTREL32.EXE");
  auto dialog = Open({kPeriodDaysUpToNow, 7, kNow, 2});
  dialog->accept();
  ASSERT_EQ(launcher_.launches.size(), 1u);
  EXPECT_EQ(launcher_.launches[0].program, dir_ / "OSTREL32.EXE");
  EXPECT_EQ(launcher_.launches[0].folder, dir_.Path());
  // Channel 2, type 7 (days up to now), 7 days, and kNow's date in date order 5.
  const std::vector<std::string> words{"7", "AB12", "345", "2", "7", "7", "2024/05/20"};
  EXPECT_EQ(launcher_.launches[0].arguments, words);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(PeriodDialogTest, BetweenTwoDatesInEitherOrderCoversThePickedRange) {
  Touch(dir_ / "ostrel32");
  for (bool swapped : {false, true}) {
    // Cleared each round so launches[0] is this round's launch.
    launcher_.launches.clear();
    auto dialog = Open({kPeriodBetweenDates, 7, kNow, kAllChannels});
    Child<QDateEdit>(*dialog, swapped ? "otherPicker" : "datePicker")->setDate(QDate(2024, 5, 5));
    Child<QDateEdit>(*dialog, swapped ? "datePicker" : "otherPicker")->setDate(QDate(2024, 5, 1));
    dialog->accept();
    ASSERT_EQ(launcher_.launches.size(), 1u);
    const auto& words = launcher_.launches[0].arguments;
    // 1 to 5 May in either order becomes type 6, 5 days ending 6 May, as ReadPickedPeriod gives.
    EXPECT_EQ(words[4], "6");
    EXPECT_EQ(words[5], "5");
    EXPECT_EQ(words[6], "2024/05/06") << (swapped ? "swapped" : "in order");
  }
}

TEST_F(PeriodDialogTest, AMissingViewerIsSaidInABoxAndTheDialogStillCloses) {
  // No viewer file is written in dir_, so nothing launches, one box names the viewer, and the
  // dialog still ends as Accepted.
  auto dialog = Open({kPeriodDaysUpToNow, 7, kNow, kAllChannels});
  dialog->accept();
  EXPECT_TRUE(launcher_.launches.empty());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(boxes_.shown[0].text.contains("ostrel32"));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(PeriodDialogTest, ChangingThePeriodShowsItsControls) {
  auto dialog = Open({kPeriodDaysUpToNow, 7, kNow, kAllChannels});
  auto* periods = Child<QComboBox>(*dialog, "periodList");
  periods->setCurrentIndex(periods->findData(kPeriodBetweenDates));
  // setCurrentIndex does not emit activated, and the dialog follows that signal, so the test emits
  // it by hand.
  emit periods->activated(periods->currentIndex());
  EXPECT_EQ(dialog->Period().periodType, kPeriodBetweenDates);
  EXPECT_TRUE(Child<QDateEdit>(*dialog, "otherPicker")->isVisibleTo(dialog.get()));
  EXPECT_FALSE(Child<QLineEdit>(*dialog, "daysEdit")->isVisibleTo(dialog.get()));
  EXPECT_EQ(Child<QLabel>(*dialog, "dateLabel")->text(), "T993");
}

// What the dialog's date row says for a choice, with the shipped English texts: the days when
// shown, the label, then each date picker shown, in its place from left to right.
struct DateRowCase {
  const char* name;
  int periodType;
  const char* row;
};
void PrintTo(const DateRowCase& c, std::ostream* os) { *os << c.name; }

class PeriodDateRowTest : public PeriodDialogTest, public ::testing::WithParamInterface<DateRowCase> {};

TEST_P(PeriodDateRowTest, ReadsRightInEnglish) {
  // Set before Open, since the dialog takes its texts from the context when it is built.
  texts_ = test::EnglishTexts();
  auto dialog = Open({GetParam().periodType, 7, kNow, kAllChannels});
  QStringList row;
  // Adds a widget's text only when it is visible, so the row holds what the user would see, in the
  // order added.
  const auto add = [&](const QWidget* widget, const QString& text) {
    if (widget->isVisibleTo(dialog.get())) row << text;
  };
  auto* days = Child<QLineEdit>(*dialog, "daysEdit");
  add(days, "Days: [" + days->text() + "]");
  add(Child<QLabel>(*dialog, "dateLabel"), Child<QLabel>(*dialog, "dateLabel")->text());
  for (const char* picker : {"datePicker", "otherPicker"}) {
    add(Child<QDateEdit>(*dialog, picker), "[" + Child<QDateEdit>(*dialog, picker)->date().toString(Qt::ISODate) + "]");
  }
  EXPECT_EQ(row.join(' ').toStdString(), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PeriodDateRowTest,
    ::testing::Values(DateRowCase{"Today", 0, ""}, DateRowCase{"ThisMonth", 5, ""},
                      DateRowCase{"DaysUpToADate", kPeriodDaysUpToDate, "Days: [7] Ending on: [2024-05-20]"},
                      DateRowCase{"DaysUpToNow", kPeriodDaysUpToNow, "Days: [7] Ending now"},
                      DateRowCase{"BetweenTwoDates", kPeriodBetweenDates, "Between: [2024-05-19] [2024-05-13]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeriodDialogTest, NoAlarmGivesTheErrorBoxAndNoDialog) {
  // A null alarm shows the error box with text 952 and opens no dialog.
  ShowGraphDialog(nullptr, Context(), kNow, nullptr);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "T952");
}

}  // namespace
}  // namespace korv
