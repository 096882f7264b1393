#pragma once
// A person at a configuration dialog who tries to change everything: types a new text into every
// field, clicks every check box and steps every choice, then presses OK when there is one, else
// Close. What the dialog offered is kept for the test to read.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/gui/support/InputEvents.h"

namespace korv::test {

struct DialogSeen {
  bool readOnlyNote = false;
  bool anyFieldEditable = false;
  bool anyBoxEnabled = false;  // a check box or a choice list
  bool okButton = false;
};

class ConfigDialogPerson {
 public:
  // The dialog runner of the configuration library.
  int operator()(QDialog& dialog) {
    DialogSeen s;
    s.readOnlyNote = dialog.findChild<QLabel*>(QStringLiteral("readOnlyNote")) != nullptr;
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
      s.anyFieldEditable = s.anyFieldEditable || !edit->isReadOnly();
      KeyClick(edit, Qt::Key_End);
      KeyClicks(edit, typed);
    }
    for (QCheckBox* check : dialog.findChildren<QCheckBox*>()) {
      s.anyBoxEnabled = s.anyBoxEnabled || check->isEnabled();
      MouseClick(check, Qt::LeftButton, check->rect().center());
    }
    for (QComboBox* choice : dialog.findChildren<QComboBox*>()) {
      s.anyBoxEnabled = s.anyBoxEnabled || choice->isEnabled();
      KeyClick(choice, Qt::Key_Down);
    }
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    s.okButton = ok != nullptr;
    seen.push_back(s);
    if (ok) {
      ok->click();
    } else if (QPushButton* close = buttons ? buttons->button(QDialogButtonBox::Close) : nullptr) {
      close->click();
    }
    return dialog.result();
  }

  QString typed = QStringLiteral("9");  // appended to every field
  std::vector<DialogSeen> seen;
};

}  // namespace korv::test
