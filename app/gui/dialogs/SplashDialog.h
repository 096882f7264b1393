#pragma once
// One dialog for three uses: the splash shown at start-up, the logon of a user at start-up and
// the About box. It paints the program's name, title and version over its right-hand column and
// splash.bmp, when there is one, over its picture area. Without a required logon the splash
// closes itself after its delay; with one, it checks the typed name and password against the
// user file, also once by itself with a logon given at the program's start. A user file that
// another program holds is never waited for: the dialog says so and tries again every second.

#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

#include "app/gui/grid/ViewPrompts.h"
#include "store/users/UserFileLayout.h"

namespace korv {

class CUserStore;

struct SplashLines {
  QString name;     // the largest line
  QString title;
  QString version;
};

// A logon given with the program's start: "username=" / "password=" arguments, or the logon a
// restart handed over.
struct StartLogon {
  std::optional<std::string> name;      // stored texts (Windows-1252)
  std::optional<std::string> password;
  bool Given() const { return name.has_value() || password.has_value(); }
};

class CSplashDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kDefaultCloseDelayMs = 3000;
  static constexpr int kShortCloseDelayMs = 400;

  // users may be null (no user store: no logon). folder: the current folder, which holds
  // molvey.pwd and splash.bmp.
  CSplashDlg(SplashLines lines, CUserStore* users, std::string folder, IMessageBoxes& boxes, QWidget* parent = nullptr);
  ~CSplashDlg() override;

  void SetBottomLine(const QString& text);
  void SetNameLabel(const QString& text);
  void SetPasswordLabel(const QString& text);
  void SetPathLabel(const QString& text);
  void SetLogonPathText(const QString& text);
  void SetWrongPasswordText(const QString& text);
  // The message of a user file result 251..255.
  void SetUserFileText(int result, const QString& text);
  void SetCloseDelay(int ms) { closeDelayMs_ = ms; }
  int CloseDelay() const { return closeDelayMs_; }
  void SetStartLogon(StartLogon logon);

  // Runs the dialog in start-up mode: Accepted or Rejected.
  int ShowStartup();
  void SetAboutMode() { aboutMode_ = true; }
  // Whether a logon was required; with Accepted, a logon succeeded.
  bool IsLogonDone() const { return needsLogon_; }
  const std::string& GetLogonPath() const { return logonPath_; }
  std::uint8_t UserTag() const { return userTag_; }
  void AddInfoLine(const QString& text, std::optional<QString> second = std::nullopt);

  static bool IsLogonRequired(const CUserStore* users, const std::string& folder);

  int exec() override;
  void accept() override;
  void reject() override;

  QLineEdit* NameEdit() const { return nameEdit_; }
  QLineEdit* PasswordEdit() const { return passwordEdit_; }
  QLineEdit* PathEdit() const { return pathEdit_; }
  QPushButton* OkButton() const { return okButton_; }
  QPlainTextEdit* InfoBox() const { return infoBox_; }
  // What the logon waits for (hidden while it waits for nothing).
  QLabel* WaitNote() const { return waitNote_; }
  QLabel* BottomLine() const { return bottomLine_; }
  // The name line's font, and the room it has from the right-hand column to the right edge.
  QFont NameFont() const;
  int NameRoom() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildControls();
  int RightColumnLeft() const;
  void Prepare();
  void ShowLogonFields();
  void FillInfoBox();
  void TryLogon();
  void WaitForUsersFile(bool held);
  void TakeLogon(const std::string& name, const std::string& password, const UserRecord& user,
                 const UserRecord& group);

  SplashLines lines_;
  CUserStore* users_;
  std::string folder_;
  IMessageBoxes& boxes_;
  QPixmap picture_;
  QString wrongPasswordText_;
  std::array<QString, 5> userFileTexts_;
  StartLogon startLogon_;
  std::string logonPath_;
  std::uint8_t userTag_ = 0;
  int closeDelayMs_ = kDefaultCloseDelayMs;
  bool startupMode_ = false;
  bool needsLogon_ = false;
  bool aboutMode_ = false;
  std::vector<std::pair<QString, std::optional<QString>>> infoLines_;
  QTimer closeTimer_;
  QTimer retryTimer_;  // a held user file's next try

  QLabel* bottomLine_ = nullptr;
  std::array<QLabel*, 3> labels_{};
  QLineEdit* nameEdit_ = nullptr;
  QLineEdit* passwordEdit_ = nullptr;
  QLineEdit* pathEdit_ = nullptr;
  QPlainTextEdit* infoBox_ = nullptr;
  QLabel* waitNote_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace korv
