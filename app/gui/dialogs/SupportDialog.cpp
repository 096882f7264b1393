/*
 * Builds the Technical Support dialog. The constructor loads splash.bmp from the folder, builds
 * the child widgets and fills the read-only box with the lines of techsprt.txt. The widgets are a
 * footer, the support box, a sunken frame of three label and link rows, and a default Cancel
 * button. All widget geometry goes through Units, so the layout is written in dialog units and the
 * fixed size follows from 394 x 170 of them. paintEvent draws the heading above the support box's
 * column and the picture at the top left on every repaint.
 */
#include "app/gui/dialogs/SupportDialog.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/gui/dialogs/DialogUnits.h"
#include "app/gui/dialogs/HelpBarLook.h"
#include "app/gui/dialogs/LinkStatic.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/dialogs/SupportText.h"
#include "store/files/FolderJoin.h"

namespace korv {

namespace {

// Dialog units of the layout: 394 x 170 for the whole dialog.
constexpr int kWidthUnits = 394;
constexpr int kHeightUnits = 170;

QFont HeadingFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(24);  // a cell height of 30 pixels
  font.setBold(true);
  return font;
}

}  // namespace

CSupportDlg::CSupportDlg(SupportDialogTexts texts, const std::string& folder, ILinkOpener& opener, IMessageBoxes& boxes,
                         QWidget* parent)
    : QDialog(parent), texts_(std::move(texts)), picture_(LoadBitmapFile(JoinFolder(folder, "splash.bmp"))) {
  setObjectName("supportDialog");
  setWindowTitle(texts_.heading);
  BuildControls(opener, boxes);
  // ReadSupportText ends every line with CR LF; this turns each one into the LF the plain-text box
  // breaks lines on.
  const QString lines = FromStored(ReadSupportText(folder)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  supportText_->setPlainText(lines);
  supportText_->setVisible(!lines.trimmed().isEmpty());  // without techsprt.txt no empty box shows
  // A rectangle from the origin in dialog units gives the whole dialog's pixel size, which is then
  // fixed.
  setFixedSize(Units(0, 0, kWidthUnits, kHeightUnits).size());
}

QRect CSupportDlg::Units(int x, int y, int width, int height) const { return DialogUnits(*this, x, y, width, height); }

void CSupportDlg::BuildControls(ILinkOpener& opener, IMessageBoxes& boxes) {
  footer_ = new QLabel(QStringLiteral("Korvane alarm receiver"), this);
  footer_->setObjectName("footer");
  footer_->setAlignment(Qt::AlignCenter);
  footer_->setGeometry(Units(3, 157, 218, 10));
  supportText_ = new QPlainTextEdit(this);
  supportText_->setObjectName("supportText");
  supportText_->setReadOnly(true);
  supportText_->setGeometry(Units(226, 25, 164, 88));
  auto* linkFrame = new QFrame(this);
  linkFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  linkFrame->setGeometry(Units(226, 118, 164, 32));
  for (int row = 0; row < 3; ++row) {
    auto* label = new QLabel(texts_.labels[row], linkFrame);
    // Rows start 10 units apart (y 2, 12, 22), each 9 high, so all three fit inside the 32-unit
    // frame.
    label->setGeometry(Units(4, 2 + row * 10, 36, 9));
    auto* link = new CLinkStatic(opener, boxes, linkFrame);
    link->setObjectName(QStringLiteral("link%1").arg(row + 1));
    link->setText(texts_.links[row]);
    // Only the position comes from Units; the zero-sized rectangle supplies a top-left, and the
    // link keeps its own size.
    link->move(Units(42, 2 + row * 10, 0, 0).topLeft());
    links_[row] = link;
  }
  // The first text opens as given; the other two become mailto: addresses, so their plain address
  // texts open a mail program.
  links_[0]->SetUrl(texts_.links[0]);
  links_[1]->SetUrl(QStringLiteral("mailto:") + texts_.links[1]);
  links_[2]->SetUrl(QStringLiteral("mailto:") + texts_.links[2]);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  // As the default button, Enter closes the dialog as Rejected through reject.
  cancel->setDefault(true);
  cancel->setGeometry(Units(337, 153, 50, 14));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CSupportDlg::SetFooterText(const QString& text) { footer_->setText(text); }

QString CSupportDlg::SupportText() const { return supportText_->toPlainText(); }

void CSupportDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.setFont(HeadingFont());
  const int x = supportText_->geometry().left();
  const int ascent = QFontMetrics(HeadingFont()).ascent();
  painter.setPen(Qt::white);
  // The white copy goes one pixel right of and below the black one drawn next, leaving a light
  // edge under the heading.
  painter.drawText(x - 1, 6 + ascent, texts_.heading);
  painter.setPen(Qt::black);
  painter.drawText(x - 2, 5 + ascent, texts_.heading);
  // Without splash.bmp the picture's area stays plain: no empty panel stands in for it.
  if (!picture_.isNull()) painter.drawPixmap(16, 16, picture_);
}

}  // namespace korv
