/*
 * A frameless splash, logon and about dialog. exec runs Prepare first, which decides from the
 * password file whether a logon is needed. Without a logon, startup mode closes the dialog after
 * closeDelayMs_. With a logon, the name, password and path fields appear and OK runs TryLogon.
 * TryLogon looks the user up in CUserStore, retries every second while another program holds the
 * users file, and on success copies the user's details into the store. The setters must be called
 * before exec, because Prepare and ShowLogonFields read what they set.
 */
#include "app/gui/dialogs/SplashDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/gui/dialogs/DialogUnits.h"
#include "app/gui/dialogs/FittingFont.h"
#include "app/gui/dialogs/HelpBarLook.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/grid/StoreWaitTexts.h"
#include "store/files/ByteIO.h"
#include "store/files/FixedText.h"
#include "store/files/FolderJoin.h"
#include "store/users/SecretWipe.h"
#include "store/users/UserRecord.h"
#include "store/users/UserStore.h"

namespace korv {

namespace {

// Sizes and positions are in dialog units; DialogUnits converts them to pixels.
constexpr int kWidthUnits = 394;
constexpr int kHeightUnits = 170;
constexpr int kRightColumnUnits = 225;
constexpr int kNamePixels = 24;
constexpr int kSmallestNamePixels = 12;
constexpr int kNameRightMargin = 6;  // the frame and its shadow's pixel stay clear
// What the edits hand over: their buffers hold the text and its terminator.
constexpr int kNameChars = 42;
constexpr int kPasswordChars = 50;
constexpr int kPathChars = 260;
// The retry timer is single-shot and is restarted after each held try, so tries come about a
// second apart.
constexpr int kRetryMs = 1000;

// Cell heights 30, 18 and 16 pixels.
QFont ArialFont(int pixelSize, bool bold) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// Keeps room for a terminator: with bufferSize 42, a 45-byte text is cut to 41 bytes, and a text
// of 41 bytes or fewer is left as it is.
std::string Cut(std::string text, int bufferSize) {
  if (text.size() >= static_cast<std::size_t>(bufferSize)) text.resize(static_cast<std::size_t>(bufferSize) - 1);
  return text;
}

}  // namespace

// picture_ is built from folder_ after the move, which works only because members are initialised
// in their declaration order. users_ may be null, and then no name or password is filled in.
CSplashDlg::CSplashDlg(SplashLines lines, CUserStore* users, std::string folder, IMessageBoxes& boxes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      lines_(std::move(lines)),
      users_(users),
      folder_(std::move(folder)),
      boxes_(boxes),
      picture_(LoadBitmapFile(JoinFolder(folder_, "splash.bmp"))) {
  setObjectName("splashDialog");
  setWindowTitle(lines_.title);
  BuildControls();
  if (users_) {
    if (const char* name = users_->GetUserName()) nameEdit_->setText(FromStored(name));
    if (const char* password = users_->GetPassword()) passwordEdit_->setText(FromStored(password));
  }
  closeTimer_.setSingleShot(true);
  connect(&closeTimer_, &QTimer::timeout, this, [this] { done(QDialog::Accepted); });
  retryTimer_.setSingleShot(true);
  retryTimer_.setInterval(kRetryMs);
  connect(&retryTimer_, &QTimer::timeout, this, &CSplashDlg::TryLogon);
  // The size is fixed in dialog units, so it follows the font that DialogUnits measures.
  setFixedSize(DialogUnits(*this, 0, 0, kWidthUnits, kHeightUnits).size());
}

CSplashDlg::~CSplashDlg() {
  // Clears a start password that ShowLogonFields never consumed, and empties the password edit,
  // before the dialog goes.
  WipeText(startLogon_.password);
  passwordEdit_->clear();
}

void CSplashDlg::BuildControls() {
  auto at = [this](QWidget* widget, int x, int y, int width, int height) {
    widget->setGeometry(DialogUnits(*this, x, y, width, height));
  };
  bottomLine_ = new QLabel(QStringLiteral("Korvane water network telemetry"), this);
  bottomLine_->setAlignment(Qt::AlignCenter);
  at(bottomLine_, 0, 155, 222, 15);
  const std::array<const char*, 3> captions{"Logon Name:", "Password:", "Logon Path:"};
  for (int row = 0; row < 3; ++row) {
    labels_[row] = new QLabel(QString::fromLatin1(captions[row]), this);
    labels_[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    at(labels_[row], 222, 90 + 16 * row, 62, 15);
  }
  nameEdit_ = new QLineEdit(this);
  nameEdit_->setObjectName("userName");
  at(nameEdit_, 287, 90, 75, 14);
  passwordEdit_ = new QLineEdit(this);
  passwordEdit_->setObjectName("password");
  passwordEdit_->setEchoMode(QLineEdit::Password);
  at(passwordEdit_, 287, 106, 75, 14);
  pathEdit_ = new QLineEdit(this);
  pathEdit_->setObjectName("logonPath");
  at(pathEdit_, 287, 122, 103, 14);
  // The edits stay hidden unless ShowLogonFields runs.
  for (QLineEdit* edit : {nameEdit_, passwordEdit_, pathEdit_}) edit->hide();
  infoBox_ = new QPlainTextEdit(this);
  infoBox_->setObjectName("information");
  infoBox_->setReadOnly(true);
  at(infoBox_, 226, 89, 164, 58);
  waitNote_ = new QLabel(this);
  waitNote_->setObjectName("usersFileWait");
  waitNote_->setWordWrap(true);
  waitNote_->setFrameShape(QFrame::Box);
  waitNote_->setAutoFillBackground(true);
  waitNote_->setMargin(2);
  at(waitNote_, 5, 117, 212, 36);
  waitNote_->hide();
  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  at(okButton_, 287, 153, 50, 14);
  okButton_->hide();
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  at(cancelButton_, 341, 153, 50, 14);
  // The connections reach the overridden accept and reject, so OK and Cancel follow the logon
  // rules rather than plain QDialog behaviour.
  connect(okButton_, &QPushButton::clicked, this, &CSplashDlg::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &CSplashDlg::reject);
}

void CSplashDlg::SetBottomLine(const QString& text) { bottomLine_->setText(text); }
void CSplashDlg::SetNameLabel(const QString& text) { labels_[0]->setText(text); }
void CSplashDlg::SetPasswordLabel(const QString& text) { labels_[1]->setText(text); }
void CSplashDlg::SetPathLabel(const QString& text) { labels_[2]->setText(text); }
void CSplashDlg::SetLogonPathText(const QString& text) { pathEdit_->setText(text); }
void CSplashDlg::SetWrongPasswordText(const QString& text) { wrongPasswordText_ = text; }

void CSplashDlg::SetUserFileText(int result, const QString& text) {
  // Texts are indexed back from kFindUserNotFound, so that result uses slot 0. Results outside the
  // range from kFindUserNoFile to kFindUserNotFound are ignored.
  if (result >= kFindUserNoFile && result <= kFindUserNotFound) userFileTexts_[kFindUserNotFound - result] = text;
}

void CSplashDlg::SetStartLogon(StartLogon logon) {
  // The earlier password is wiped before it is overwritten.
  WipeText(startLogon_.password);
  startLogon_ = std::move(logon);
}

void CSplashDlg::AddInfoLine(const QString& text, std::optional<QString> second) {
  infoLines_.emplace_back(text, std::move(second));
}

bool CSplashDlg::IsLogonRequired(const CUserStore* users, const std::string& folder) {
  // Without a user store, no logon is ever required.
  return users && PasswordFileRequiresLogon(folder);
}

int CSplashDlg::ShowStartup() {
  startupMode_ = true;
  return exec();
}

int CSplashDlg::exec() {
  Prepare();
  return QDialog::exec();
}

void CSplashDlg::Prepare() {
  if (startupMode_) {
    needsLogon_ = IsLogonRequired(users_, folder_);
    // Tells the store whether this run asks for a logon, as 1 or 0.
    if (users_) users_->SetLogonActive(needsLogon_ ? 1 : 0);
    if (needsLogon_) startupMode_ = false;  // a logon ends the dialog, not the timer
  }
  if (startupMode_) closeTimer_.start(closeDelayMs_);
  if (needsLogon_) {
    ShowLogonFields();
  } else {
    // Without a logon the captions go as well, leaving the right column to the info box.
    for (QLabel* label : labels_) label->hide();
  }
  FillInfoBox();
}

void CSplashDlg::ShowLogonFields() {
  // In about mode the fields are shown with the stored name and password but without OK or focus,
  // and the start logon is left for a later run.
  if (!aboutMode_) {
    okButton_->show();
    okButton_->setDefault(true);
  }
  nameEdit_->setMaxLength(kNameChars);
  passwordEdit_->setMaxLength(kPasswordChars);
  pathEdit_->setMaxLength(kPathChars);
  for (QLineEdit* edit : {nameEdit_, passwordEdit_, pathEdit_}) edit->show();
  if (aboutMode_) return;
  nameEdit_->setFocus();
  if (startLogon_.name) nameEdit_->setText(FromStored(*startLogon_.name));
  if (startLogon_.password) passwordEdit_->setText(FromStored(*startLogon_.password));
  // Pressed once, when the dialog runs: a wrong logon's box then has a dialog to stand on.
  if (startLogon_.Given()) QTimer::singleShot(0, this, &CSplashDlg::accept);
  WipeText(startLogon_.password);
  // Clearing the start logon means a later exec does not fill in and press OK again.
  startLogon_ = {};
}

void CSplashDlg::FillInfoBox() {
  // The box appears only in about mode with at least one line. For example, ("Version", "2") and
  // ("Site") give "Version\t2\nSite\n".
  if (!aboutMode_ || infoLines_.empty()) {
    infoBox_->hide();
    return;
  }
  QString text;
  for (const auto& [first, second] : infoLines_) {
    text += first;
    if (second) text += QLatin1Char('\t') + *second;
    text += QLatin1Char('\n');
  }
  infoBox_->setPlainText(text);
  infoBox_->show();
}

void CSplashDlg::accept() {
  // With a logon, OK closes the dialog only when TryLogon succeeds.
  if (!needsLogon_) {
    QDialog::accept();
    return;
  }
  TryLogon();
}

// Cancel counts as acceptance when no logon is asked for, so closing the splash does not stop the
// program.
void CSplashDlg::reject() { done(needsLogon_ ? QDialog::Rejected : QDialog::Accepted); }

void CSplashDlg::TryLogon() {
  // logonPath_ is stored here, before WaitForUsersFile, which builds its note from it.
  const std::string name = Cut(ToStored(nameEdit_->text()), kNameChars);
  std::string password = Cut(ToStored(passwordEdit_->text()), kPasswordChars);
  logonPath_ = Cut(ToStored(pathEdit_->text()), kPathChars);
  // With an empty name or password, or no store, any wait stops and no box is shown.
  if (name.empty() || password.empty() || !users_) {
    WaitForUsersFile(false);
    WipeText(password);
    return;
  }
  UserRecord user{}, group{};
  const int result = users_->FindUser(logonPath_, name, user, group);
  WaitForUsersFile(result == kFindUserOpenFailed && users_->PasswordFileHeld());
  // While the file is held, the retry timer calls this again, so no box and no result yet.
  if (retryTimer_.isActive()) {
    WipeText(password);
    return;
  }
  // The tag is taken whatever FindUser answered.
  userTag_ = user[kUserProfileTagOffset];
  std::string stored = result == kFindUserFound ? UserRecordPassword(user) : std::string();
  if (result == kFindUserFound && stored == password) {
    TakeLogon(name, password, user, group);
    // Calls the base accept directly; the override would start another logon try.
    QDialog::accept();
  } else if (result == kFindUserFound) {
    boxes_.Show(this, wrongPasswordText_, ApplicationTitle(), BoxIcon::kError, BoxButtons::kOk);
  } else if (result >= kFindUserNoFile && result <= kFindUserNotFound) {
    boxes_.Show(this, userFileTexts_[kFindUserNotFound - result], ApplicationTitle(), BoxIcon::kError, BoxButtons::kOk);
  }
  WipeText(stored);
  WipeText(password);
  explicit_bzero(user.data(), user.size());
}

// The logon is tried again every second while another program holds the user file; meanwhile OK
// waits with it, and the fields stay open to change.
void CSplashDlg::WaitForUsersFile(bool held) {
  // OK is disabled while the wait note is shown. Ending the wait also stops any pending retry.
  okButton_->setEnabled(!held);
  waitNote_->setVisible(held);
  if (!held) {
    retryTimer_.stop();
    return;
  }
  waitNote_->setText(FileWaitText(QStringLiteral("The logon"), QStringLiteral("the users file"),
                                  PasswordFilePath(logonPath_)));
  retryTimer_.start();
}

void CSplashDlg::TakeLogon(const std::string& name, const std::string& password, const UserRecord& user,
                           const UserRecord& group) {
  users_->SetUserName(name.c_str());
  users_->SetPassword(password.c_str());
  users_->SetUserText1(ReadFixedText(user, kUserText1Offset, kUserTextSize).c_str());
  users_->SetUserText2(ReadFixedText(user, kUserText2Offset, kUserTextSize).c_str());
  users_->SetLogonRecord(user[kUserLevelOffset], ReadI32(user, kUserLogonValueOffset), group);
  // The database list loads last, from the path this logon used.
  users_->LoadDatabaseList(logonPath_);
}

int CSplashDlg::RightColumnLeft() const { return DialogUnits(*this, kRightColumnUnits, 0, 0, 0).left(); }

// The room for the name runs from the right column to the dialog's right edge, minus 6 pixels. For
// example, a 600-pixel dialog whose column starts at 340 leaves 254 pixels.
int CSplashDlg::NameRoom() const { return width() - RightColumnLeft() - kNameRightMargin; }

// The name line in its largest font (bold, 24 pixels), smaller where a long name (the service
// mode's, or a translation) would run past the dialog's right edge.
QFont CSplashDlg::NameFont() const {
  return LargestFittingFont(ArialFont(kNamePixels, true), lines_.name, NameRoom(), kSmallestNamePixels);
}

void CSplashDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  const int x = RightColumnLeft();
  auto draw = [&painter](const QFont& font, QColor colour, int left, int top, const QString& text) {
    painter.setFont(font);
    painter.setPen(colour);
    // Text is placed by its top: the baseline is the top plus the font's ascent.
    painter.drawText(left, top + QFontMetrics(font).ascent(), text);
  };
  const QFont nameFont = NameFont();
  // The white copy drawn first, one pixel down and right of the black one, shows as a shadow.
  draw(nameFont, Qt::white, x, 6, lines_.name);
  draw(nameFont, Qt::black, x - 1, 5, lines_.name);
  draw(ArialFont(14, false), Qt::black, x - 1, 35, lines_.title);
  draw(ArialFont(12, false), Qt::black, x - 1, 55, lines_.version);
  // Without splash.bmp the picture's area stays plain: no empty panel stands in for it.
  if (!picture_.isNull()) painter.drawPixmap(16, 16, picture_);
  // The window has no caption; a frame keeps it apart from what lies behind it.
  painter.setPen(Qt::darkGray);
  painter.setBrush(Qt::NoBrush);
  // With a 1-pixel pen, shrinking the rect by one keeps the right and bottom lines inside. For
  // example, a 600-pixel-wide dialog gets its right line at x 599.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace korv
