#include "app/gui/frame/OpeningPortsDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/gui/dialogs/StoredText.h"
#include "app/gui/frame/FrameMenus.h"
#include "app/gui/frame/PortIconProvider.h"
#include "app/gui/frame/PortNameColumn.h"
#include "store/text/LanguageTable.h"

namespace korv {
namespace {
constexpr int kListWidth = 480;  // wide enough for the longer error texts
constexpr int kListHeight = 190;
constexpr int kNoPortRole = Qt::UserRole;  // item data: the port index, or -1 for no port
}  // namespace

COpeningPortsDialog::COpeningPortsDialog(const IPortIconProvider& images, const CLanguageTable& texts,
                                         Actions actions, QWidget* parent)
    : QDialog(parent), images_(images), texts_(texts), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("OpeningPortsDialog"));
  setModal(false);
  setWindowTitle(FromStored(texts.GetText(825)));
  auto* group = new QGroupBox(FromStored(texts.GetText(888)), this);
  list_ = new QTreeWidget(group);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  list_->setIconSize(QSize(16, 16));
  list_->setFixedSize(kListWidth, kListHeight);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(list_);

  continue_ = new QPushButton(FromStored(texts.GetText(829)), this);
  abort_ = new QPushButton(FromStored(texts.GetText(519)), this);
  continue_->setEnabled(false);
  abort_->setEnabled(false);
  connect(continue_, &QPushButton::clicked, this, &COpeningPortsDialog::accept);
  connect(abort_, &QPushButton::clicked, this, &COpeningPortsDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(continue_);
  buttons->addWidget(abort_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
}

QTreeWidgetItem* COpeningPortsDialog::AddRow(const QString& text, int image, int port) {
  auto* item = new QTreeWidgetItem(list_);
  item->setText(0, text);
  item->setIcon(0, QIcon(images_.PortIcon(image)));
  item->setData(0, kNoPortRole, port);
  return item;
}

void COpeningPortsDialog::InitDialog(const std::vector<int>& portsInUse) {
  // The list's client width: its viewport is not laid out before the dialog shows.
  const int w = (kListWidth - 2 * list_->frameWidth()) / 12;
  portsInUse_ = static_cast<int>(portsInUse.size());
  if (portsInUse.empty()) {
    list_->setColumnCount(1);
    list_->setColumnWidth(0, static_cast<int>(11.8 * w));
    AddRow(FromStored(texts_.GetText(889)), kFailedImage, -1);
  } else {
    list_->setColumnCount(3);
    SetPortColumnWidths(*list_, w);
    for (int port : portsInUse) AddRow(PortName(port), kPortImage, port);
  }
  // The closing row belongs to no port: its text may run over the columns.
  AddRow(FromStored(texts_.GetText(1014)), kClosingImage, -1)->setFirstColumnSpanned(true);
  if (actions_.startSessions) actions_.startSessions();
}

QTreeWidgetItem* COpeningPortsDialog::PortRow(int port) const {
  const int row = FindPortRow(port);
  return row < 0 ? nullptr : list_->topLevelItem(row);
}

int COpeningPortsDialog::FindPortRow(int port) const {
  if (port < 0) return -1;
  for (int row = list_->topLevelItemCount() - 1; row >= 0; --row) {
    if (list_->topLevelItem(row)->data(0, kNoPortRole).toInt() == port) return row;
  }
  return -1;
}

void COpeningPortsDialog::SetRowFailed(int port) {
  if (QTreeWidgetItem* item = PortRow(port)) item->setIcon(0, QIcon(images_.PortIcon(kFailedImage)));
}

void COpeningPortsDialog::SetRowText(int port, const std::string& text) {
  if (QTreeWidgetItem* item = PortRow(port)) {
    item->setText(2, FromStored(text));
    item->setToolTip(2, item->text(2));  // an error text may still run past the column
  }
}

void COpeningPortsDialog::SetRowBaud(int port, long baud) {
  if (QTreeWidgetItem* item = PortRow(port)) item->setText(1, baud > 0 ? QStringLiteral("%1 Baud").arg(baud) : QString());
}

void COpeningPortsDialog::SetFinished(int state) {
  setWindowTitle(FromStored(texts_.GetText(state == 2 ? 828 : 827)));
  continue_->setEnabled(true);
  abort_->setEnabled(true);
}

void COpeningPortsDialog::accept() {
  okPressed_ = 1;
  QDialog::accept();
  if (actions_.continued) actions_.continued();  // the frame deletes the dialog later
}

// Escape and the window's close button count as Abort only once Abort is offered: a key pressed
// while the ports are still opening must not end the program.
void COpeningPortsDialog::reject() {
  if (!abort_->isEnabled()) return;
  QDialog::reject();
  if (actions_.aborted) actions_.aborted();
}

}  // namespace korv
