/*
 * Shows each reported error as a modal warning box over the parent and returns the code of the
 * button pressed.
 */
#include "app/gui/frame/MessageBoxErrorReport.h"

#include <QMessageBox>

namespace korv {

int CMessageBoxErrorReport::ShowError(const std::string& caption, const std::string& text) {
  return QMessageBox::warning(parent_.data(), QString::fromStdString(caption), QString::fromStdString(text));
}

}  // namespace korv
