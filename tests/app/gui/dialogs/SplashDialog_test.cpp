// The splash, logon and About dialog: the logon from the start's arguments without input (right,
// wrong password, unknown user, no user file), the splash that closes itself when no logon is
// required, Cancel, and the About box's information lines.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/dialogs/SplashDialog.h"
#include "store/users/UserFileWriter.h"
#include "store/users/UserStore.h"

namespace korv {
namespace {

using namespace test;

// 41 characters, the most a typed name keeps when it is looked up, so a name one longer still
// finds this user.
const std::string kLongName(41, 'n');

class SplashLogon : public ::testing::Test {
 protected:
  // Writes a password file with two users before each test. Anna's level 3, logon value 77 and tag
  // 5 are the values the successful logon reads back.
  void SetUp() override {
    std::vector<UserRecord> records;
    for (const UserAccount& account : {UserAccount{"anna", "s3cret", "Anna Berg", "Control room", 3, 77, 5},
                                       UserAccount{kLongName, "pw", "", "", 1, 0, 6}}) {
      // BuildUserRecord's result is taken without a check; both accounts here are expected to
      // build.
      records.push_back(*BuildUserRecord(account));
    }
    ASSERT_TRUE(WritePasswordFile(dir.Path(), records, 1));
  }

  std::unique_ptr<CSplashDlg> Dialog(CUserStore* store, const std::string& logonPath) {
    auto dialog = std::make_unique<CSplashDlg>(SplashLines{"Alarm Receiver", "Korvane", "V4.84"}, store, dir.Path(), boxes);
    dialog->SetWrongPasswordText("wrong password");
    // Each user file result from 251 to 255 gets its own text, so a failed logon's box shows which
    // result it was: "file 255" for an unknown user, "file 251" for a logon path with no user
    // file.
    for (int result = 251; result <= 255; ++result) dialog->SetUserFileText(result, QString("file %1").arg(result));
    dialog->SetLogonPathText(QString::fromStdString(logonPath));
    return dialog;
  }

  // Runs the dialog; when it is still open after a while, cancels it.
  int RunWithin(CSplashDlg& dialog, int ms = 300) {
    // The timer belongs to the dialog, so it is dropped with it. A logon that has already ended
    // the dialog returns before the timer's Cancel matters.
    QTimer::singleShot(ms, &dialog, [&dialog] { dialog.reject(); });
    return dialog.ShowStartup();
  }

  ScratchFolder dir;
  CUserStore users;
  RecordingBoxes boxes;
};

TEST_F(SplashLogon, TheStartsLogonSucceedsWithoutInput) {
  auto dialog = Dialog(&users, dir.Path());
  dialog->SetStartLogon({"anna", "s3cret"});
  // The start's name and password are enough: the dialog ends as accepted without anything typed.
  EXPECT_EQ(RunWithin(*dialog), QDialog::Accepted);
  EXPECT_TRUE(dialog->IsLogonDone());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_STREQ(users.GetUserName(), "anna");
  EXPECT_STREQ(users.GetPassword(), "s3cret");
  EXPECT_STREQ(users.GetUserText1(), "Anna Berg");
  EXPECT_EQ(users.GetUserLevel(), 3);
  EXPECT_EQ(users.GetLogonValue(), 77);
  EXPECT_EQ(dialog->GetLogonPath(), dir.Path());
  EXPECT_EQ(dialog->UserTag(), 5);
  // After a logon the store reports an active logon (1); the no-logon case below reports 0.
  EXPECT_EQ(users.GetLogonActive(), 1);
}

struct FailedLogon {
  std::string name;
  std::string user;
  std::string password;
  bool userFileThere;
  QString message;
};

// Takes the fixture's password file and Dialog helper, with a parameter for each failing logon.
class SplashFailedLogon : public SplashLogon, public ::testing::WithParamInterface<FailedLogon> {};

TEST_P(SplashFailedLogon, ShowsOneBoxAndWaits) {
  ScratchFolder empty;
  auto dialog = Dialog(&users, GetParam().userFileThere ? dir.Path() : empty.Path());
  dialog->SetStartLogon({GetParam().user, GetParam().password});
  EXPECT_EQ(RunWithin(*dialog), QDialog::Rejected) << "only Cancel ended it";
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, GetParam().message);
  EXPECT_EQ(boxes.shown[0].kind, "error");
  // A failed logon leaves the store without a user.
  EXPECT_EQ(users.GetUserName(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplashFailedLogon,
                         ::testing::Values(FailedLogon{"WrongPassword", "anna", "S3CRET", true, "wrong password"},
                                           FailedLogon{"UnknownUser", "bert", "s3cret", true, "file 255"},
                                           FailedLogon{"NoUserFileInTheLogonPath", "anna", "s3cret", false, "file 251"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SplashLogon, ANameAloneFillsTheFieldAndWaitsSilently) {
  auto dialog = Dialog(&users, dir.Path());
  dialog->SetStartLogon({"anna", std::nullopt});
  // Only the timer's Cancel ends it, so Rejected shows that the name alone neither logged on nor
  // showed a box.
  EXPECT_EQ(RunWithin(*dialog), QDialog::Rejected);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(dialog->NameEdit()->text(), "anna");
  EXPECT_FALSE(dialog->OkButton()->isHidden());
}

TEST_F(SplashLogon, OnlyTheFirst41CharactersOfATypedNameAreLookedUp) {
  auto dialog = Dialog(&users, dir.Path());
  dialog->SetStartLogon({kLongName + "x", "pw"});
  // The 42-character name is accepted and stored as the 41-character one.
  EXPECT_EQ(RunWithin(*dialog), QDialog::Accepted);
  EXPECT_EQ(users.GetUserName(), kLongName);
}

TEST_F(SplashLogon, WithoutALogonTheSplashClosesItselfAndCancelActsAsOk) {
  // The password file is rewritten with no users and 0 as its last argument, so no logon is
  // required.
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {}, 0));
  auto timed = Dialog(&users, dir.Path());
  timed->SetCloseDelay(20);
  // The dialog closes itself after the 20 ms delay, well before the 5000 ms Cancel, and ends as
  // accepted with no logon active.
  EXPECT_EQ(RunWithin(*timed, 5000), QDialog::Accepted);
  EXPECT_FALSE(timed->IsLogonDone());
  EXPECT_EQ(users.GetLogonActive(), 0);
  auto cancelled = Dialog(&users, dir.Path());
  // Here Cancel comes after 10 ms, before any close, and the dialog still ends as accepted.
  EXPECT_EQ(RunWithin(*cancelled, 10), QDialog::Accepted);
}

// With no user store there is nothing to log on to, so the splash closes itself as in the no-logon
// case.
TEST_F(SplashLogon, NoUserStoreNeedsNoLogon) {
  auto dialog = Dialog(nullptr, dir.Path());
  dialog->SetCloseDelay(20);
  EXPECT_EQ(RunWithin(*dialog, 5000), QDialog::Accepted);
  EXPECT_FALSE(dialog->IsLogonDone());
}

TEST_F(SplashLogon, AboutListsItsLinesWithATabBetweenTheParts) {
  auto dialog = Dialog(&users, dir.Path());
  dialog->SetAboutMode();
  dialog->AddInfoLine("/srv/work");
  dialog->AddInfoLine(" ");
  dialog->AddInfoLine("Tarnell.DLL", QString("V4.84"));
  QTimer::singleShot(50, dialog.get(), [&] { dialog->reject(); });
  // In About mode the Cancel from the timer still ends the dialog as accepted.
  EXPECT_EQ(dialog->exec(), QDialog::Accepted);
  // Each line ends with a line break, and a line with two parts has a tab between them.
  EXPECT_EQ(dialog->InfoBox()->toPlainText(), "/srv/work\n \nTarnell.DLL\tV4.84\n");
  EXPECT_TRUE(dialog->NameEdit()->isHidden());
  EXPECT_TRUE(dialog->OkButton()->isHidden());
}

// The picture area (left of the lines, above the bottom line) shows splash.bmp, and without the
// file nothing at all: the dialog's own background, no empty panel.
TEST(SplashPicture, TheAreaShowsSplashBmpOrStaysPlain) {
  // Both cases run with a fresh folder and dialog, so a picture written in one pass cannot show in
  // the other.
  for (bool withPicture : {false, true}) {
    SCOPED_TRACE(withPicture ? "with splash.bmp" : "without splash.bmp");
    ScratchFolder dir;
    if (withPicture) WriteSplashBitmap(dir.Path());
    RecordingBoxes boxes;
    CSplashDlg dialog(SplashLines{"Alarm Receiver", "Korvane", "V4.84"}, nullptr, dir.Path(), boxes);
    dialog.SetAboutMode();
    // PictureAreaColours reads the picture area as it is drawn, and PictureAreaShould gives the
    // colours expected with or without the picture.
    EXPECT_EQ(PictureAreaColours(dialog), PictureAreaShould(dialog, withPicture));
  }
}

}  // namespace
}  // namespace korv
