#pragma once
// Small helpers the configuration dialogs share: a line edit bound to a text field of the
// settings record (its length limited to the field) and choice lists that keep a stored value
// they do not know, so that opening and closing a dialog never changes what it does not show.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/settings/SettingsRecord.h"

namespace korv {

QLineEdit* NewFieldEdit(const SettingsRecord& record, FieldSpec field, QWidget* parent);
void StoreFieldEdit(const QLineEdit& edit, SettingsRecord& record, FieldSpec field);

// Items of {value, text}; value is selected, added as "<unknownPrefix> <value>" when not listed.
void FillChoices(QComboBox& box, const std::vector<std::pair<int, const char*>>& items, int value,
                 const char* unknownPrefix);
int ChosenValue(const QComboBox& box);

// For a user who may only look: a note at the top, no field can be changed (texts stay
// selectable), and Close is the one button.
void ShowReadOnly(QDialog& dialog);

// A note at the top of the dialog (objectName its name), or the text of the one there already.
void ShowDialogNote(QDialog& dialog, const char* name, const QString& text);

// OK goes through only once heldFile answers empty (it names a file another program holds, looked
// at with one quick try): until then the dialog stays open and says what it waits for, and OK is
// tried again every second; Cancel closes it at any time.
void AcceptOnceFilesFree(QDialog& dialog, std::function<std::string()> heldFile);

}  // namespace korv
