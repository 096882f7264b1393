#pragma once
// What the view asks of the user, behind small interfaces so that tests answer instead of a
// person: message boxes, the save-file dialog and the pop-up menu. The Qt forms are below.

#include <QPoint>
#include <QString>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace korv {

enum class BoxIcon { kQuestion, kInformation, kWarning, kError };
enum class BoxButtons { kOk, kOkCancel };
constexpr int kBoxOk = 1;
constexpr int kBoxCancel = 2;

// The program's title, which a message box given no caption shows (whatever name the program
// was started under).
QString ApplicationTitle();

class IMessageBoxes {
 public:
  virtual ~IMessageBoxes() = default;
  // Answers kBoxOk or kBoxCancel. An empty caption shows ApplicationTitle().
  virtual int Show(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) = 0;
};

class ISaveFileDialog {
 public:
  virtual ~ISaveFileDialog() = default;
  // The chosen path (overwriting an existing file was confirmed), or none on Cancel.
  virtual std::optional<std::string> AskSavePath(QWidget* owner, const QString& filter, const QString& suffix) = 0;
};

struct PopupMenuItem {
  int command = 0;
  QString text;
  bool enabled = true;
};

class IPopupMenu {
 public:
  virtual ~IPopupMenu() = default;
  // Shows the items at a screen position; answers the chosen command, 0 when none was chosen.
  virtual int Track(QWidget* owner, const std::vector<PopupMenuItem>& items, QPoint globalPos) = 0;
};

class CQtMessageBoxes : public IMessageBoxes {
 public:
  int Show(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) override;
};

class CQtSaveFileDialog : public ISaveFileDialog {
 public:
  std::optional<std::string> AskSavePath(QWidget* owner, const QString& filter, const QString& suffix) override;
};

class CQtPopupMenu : public IPopupMenu {
 public:
  int Track(QWidget* owner, const std::vector<PopupMenuItem>& items, QPoint globalPos) override;
};

}  // namespace korv
