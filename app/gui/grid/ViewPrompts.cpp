/*
 * Qt versions of the view's prompts: a message box, a save-file dialog and a popup menu. Each runs
 * modally and gives back the plain result the view reads: kBoxOk or kBoxCancel, an optional path,
 * or a command number.
 */
#include "app/gui/grid/ViewPrompts.h"

#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

namespace korv {
namespace {

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kQuestion: return QMessageBox::Question;
    case BoxIcon::kInformation: return QMessageBox::Information;
    case BoxIcon::kWarning: return QMessageBox::Warning;
    case BoxIcon::kError: return QMessageBox::Critical;
  }
  // Reached only for a value outside the four enumerators.
  return QMessageBox::NoIcon;
}

}  // namespace

QString ApplicationTitle() { return QStringLiteral("Korvane"); }

int CQtMessageBoxes::Show(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon,
                          BoxButtons buttons) {
  // A box given no caption is titled with the application's name.
  const QString title = caption.isEmpty() ? ApplicationTitle() : caption;
  QMessageBox box(QtIcon(icon), title, text,
                  buttons == BoxButtons::kOkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, owner);
  // Any answer but Ok, such as Cancel, counts as kBoxCancel.
  return box.exec() == QMessageBox::Ok ? kBoxOk : kBoxCancel;
}

std::optional<std::string> CQtSaveFileDialog::AskSavePath(QWidget* owner, const QString& filter,
                                                          const QString& suffix) {
  QFileDialog dialog(owner, QString(), QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffix);
  // Overwrite confirmation stays on: choosing an existing file asks before it is replaced.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  // A cancelled dialog, or one that returns no file, gives none; otherwise the first selected file
  // is used.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

int CQtPopupMenu::Track(QWidget* owner, const std::vector<PopupMenuItem>& items, QPoint globalPos) {
  QMenu menu(owner);
  for (const PopupMenuItem& item : items) {
    QAction* action = menu.addAction(item.text);
    action->setData(item.command);
    action->setEnabled(item.enabled);
  }
  QAction* chosen = menu.exec(globalPos);
  // A dismissed menu gives 0, so a command of 0 cannot be told apart from no choice; a disabled
  // item cannot be chosen.
  return chosen ? chosen->data().toInt() : 0;
}

}  // namespace korv
