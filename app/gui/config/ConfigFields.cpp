#include "app/gui/config/ConfigFields.h"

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

}  // namespace korv
