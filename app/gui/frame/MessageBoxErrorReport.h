#pragma once
// CMessageBoxErrorReport: the engine's errors as the window shows them, in a warning box over
// the given parent.

#include <QPointer>
#include <QWidget>

#include "comms/ErrorReport.h"

namespace korv {

class CMessageBoxErrorReport : public IErrorReport {
 public:
  explicit CMessageBoxErrorReport(QWidget* parent = nullptr) : parent_(parent) {}
  int ShowError(const std::string& caption, const std::string& text) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace korv
