/*
 * Helpers that tie text fields of a settings record to Qt widgets and reshape finished dialogs.
 * Edits are filled from the record and written back through the stored-text conversions. Choice
 * boxes keep an unlisted stored value as an extra item. Dialog-wide helpers make every field
 * read-only, add named notes above the layout, and hold OK back while a settings file is held.
 */
#include "app/gui/config/ConfigFields.h"

#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/gui/dialogs/StoredText.h"
#include "app/gui/grid/StoreWaitTexts.h"

namespace korv {

QLineEdit* NewFieldEdit(const SettingsRecord& record, FieldSpec field, QWidget* parent) {
  auto* edit = new QLineEdit(FromStored(SettingText(record, field)), parent);
  edit->setMaxLength(static_cast<int>(field.size) - 1);  // the terminator takes the last byte
  return edit;
}

void StoreFieldEdit(const QLineEdit& edit, SettingsRecord& record, FieldSpec field) {
  SetSettingText(record, field, ToStored(edit.text()));
}

// Appends without clearing, so each box is filled once. Example: the speed items hold codes 0 to
// 9; a stored 12 adds "Code 12" with data 12 and selects it, so ChosenValue answers 12 and Store
// writes 12 back.
void FillChoices(QComboBox& box, const std::vector<std::pair<int, const char*>>& items, int value,
                 const char* unknownPrefix) {
  for (const auto& [code, text] : items) box.addItem(QString::fromUtf8(text), code);
  int index = box.findData(value);
  if (index < 0) {
    box.addItem(QStringLiteral("%1 %2").arg(QString::fromUtf8(unknownPrefix)).arg(value), value);
    index = box.count() - 1;
  }
  box.setCurrentIndex(index);
}

// With no current item the data is invalid and this answers 0.
int ChosenValue(const QComboBox& box) { return box.currentData().toInt(); }

void ShowReadOnly(QDialog& dialog) {
  for (auto* edit : dialog.findChildren<QLineEdit*>()) edit->setReadOnly(true);
  for (auto* spin : dialog.findChildren<QAbstractSpinBox*>()) spin->setReadOnly(true);
  for (auto* box : dialog.findChildren<QComboBox*>()) box->setEnabled(false);
  for (auto* check : dialog.findChildren<QCheckBox*>()) check->setEnabled(false);
  // Close has the reject role, so it sends rejected, never accepted.
  for (auto* buttons : dialog.findChildren<QDialogButtonBox*>()) buttons->setStandardButtons(QDialogButtonBox::Close);
  ShowDialogNote(dialog, "readOnlyNote", QStringLiteral("Your user account may view these settings but not change them."));
}

void ShowDialogNote(QDialog& dialog, const char* name, const QString& text) {
  auto* note = dialog.findChild<QLabel*>(QString::fromLatin1(name));
  if (!note) {
    note = new QLabel(&dialog);
    note->setObjectName(QString::fromLatin1(name));
    note->setWordWrap(true);
    // The note goes on top only under a box layout; under another layout the label exists but is
    // not placed in it. Later calls with the same name find this label and only change its text.
    if (auto* layout = qobject_cast<QBoxLayout*>(dialog.layout())) layout->insertWidget(0, note);
  }
  note->setText(text);
  note->setVisible(!text.isEmpty());
}

void AcceptOnceFilesFree(QDialog& dialog, std::function<std::string()> heldFile) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  // Without a button box the dialog keeps its plain OK.
  if (!buttons) return;
  auto* retry = new QTimer(&dialog);
  retry->setSingleShot(true);
  retry->setInterval(1000);
  const auto tryOk = [&dialog, buttons, retry, heldFile = std::move(heldFile)] {
    const std::string held = heldFile();
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setEnabled(held.empty());
    ShowDialogNote(dialog, "settingsFileWait",
                   held.empty() ? QString() : FileWaitText(QStringLiteral("OK"), QStringLiteral("the settings file"), held));
    if (!held.empty()) {
      retry->start();
      return;
    }
    dialog.accept();
  };
  // Only this exact button-to-accept pair is removed, so OK now reaches tryOk instead of closing
  // at once. While OK is disabled, the timer is the only retry, and the first retry that finds the
  // file free accepts the dialog without another click.
  QObject::disconnect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, tryOk);
  QObject::connect(retry, &QTimer::timeout, &dialog, tryOk);
  QObject::connect(&dialog, &QDialog::rejected, retry, &QTimer::stop);
}

}  // namespace korv
