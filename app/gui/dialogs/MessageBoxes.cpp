#include "app/gui/dialogs/MessageBoxes.h"

#include <QMessageBox>

namespace korv {

namespace {

// A box given no caption shows the program's title.
QString Caption(const QString& caption) { return caption.isEmpty() ? QStringLiteral("Korvane") : caption; }

}  // namespace

void CMessageBoxes::Error(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox::critical(owner, Caption(caption), text, QMessageBox::Ok);
}

void CMessageBoxes::Warning(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox::warning(owner, Caption(caption), text, QMessageBox::Ok);
}

}  // namespace korv
