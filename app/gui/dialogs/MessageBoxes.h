#pragma once
// The message boxes the dialogs show, behind an interface so that tests see what would have
// been asked instead of a modal box that waits for a click.

#include <QString>

class QWidget;

namespace korv {

class IMessageBoxes {
 public:
  virtual ~IMessageBoxes() = default;
  virtual void Error(QWidget* owner, const QString& caption, const QString& text) = 0;
  virtual void Warning(QWidget* owner, const QString& caption, const QString& text) = 0;
};

// The real boxes: modal, OK only.
class CMessageBoxes : public IMessageBoxes {
 public:
  void Error(QWidget* owner, const QString& caption, const QString& text) override;
  void Warning(QWidget* owner, const QString& caption, const QString& text) override;
};

}  // namespace korv
