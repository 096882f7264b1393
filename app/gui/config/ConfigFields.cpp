#include "app/gui/config/ConfigFields.h"

#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>

#include "app/gui/dialogs/StoredText.h"

namespace korv {

QLineEdit* NewFieldEdit(const SettingsRecord& record, FieldSpec field, QWidget* parent) {
  auto* edit = new QLineEdit(FromStored(SettingText(record, field)), parent);
  edit->setMaxLength(static_cast<int>(field.size) - 1);  // the terminator takes the last byte
  return edit;
}

void StoreFieldEdit(const QLineEdit& edit, SettingsRecord& record, FieldSpec field) {
  SetSettingText(record, field, ToStored(edit.text()));
}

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

int ChosenValue(const QComboBox& box) { return box.currentData().toInt(); }

void ShowReadOnly(QDialog& dialog) {
  for (auto* edit : dialog.findChildren<QLineEdit*>()) edit->setReadOnly(true);
  for (auto* spin : dialog.findChildren<QAbstractSpinBox*>()) spin->setReadOnly(true);
  for (auto* box : dialog.findChildren<QComboBox*>()) box->setEnabled(false);
  for (auto* check : dialog.findChildren<QCheckBox*>()) check->setEnabled(false);
  for (auto* buttons : dialog.findChildren<QDialogButtonBox*>()) buttons->setStandardButtons(QDialogButtonBox::Close);
  auto* note = new QLabel(QStringLiteral("Your user account may view these settings but not change them."), &dialog);
  note->setObjectName(QStringLiteral("readOnlyNote"));
  if (auto* layout = qobject_cast<QBoxLayout*>(dialog.layout())) layout->insertWidget(0, note);
}

}  // namespace korv
