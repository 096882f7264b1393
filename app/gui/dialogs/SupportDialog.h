#pragma once
// The Technical Support dialog: a heading, the suite's picture and the lines of techsprt.txt
// (each when its file is there) and three links (a web address and two e-mail addresses) whose
// texts come from the language table.

#include <QDialog>
#include <QPixmap>
#include <array>
#include <string>

class QLabel;
class QPlainTextEdit;

#include "app/gui/grid/ViewPrompts.h"

namespace korv {

class CLinkStatic;
class ILinkOpener;

struct SupportDialogTexts {
  QString heading;
  std::array<QString, 3> labels;
  std::array<QString, 3> links;  // the first is a web address, the others e-mail addresses
};

class CSupportDlg : public QDialog {
  Q_OBJECT

 public:
  // folder holds techsprt.txt and splash.bmp.
  CSupportDlg(SupportDialogTexts texts, const std::string& folder, ILinkOpener& opener, IMessageBoxes& boxes,
              QWidget* parent = nullptr);

  void SetFooterText(const QString& text);
  CLinkStatic* Link(int index) const { return links_.at(static_cast<std::size_t>(index)); }
  QString SupportText() const;
  bool HasPicture() const { return !picture_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect Units(int x, int y, int width, int height) const;
  void BuildControls(ILinkOpener& opener, IMessageBoxes& boxes);

  SupportDialogTexts texts_;
  QPixmap picture_;
  QLabel* footer_ = nullptr;
  QPlainTextEdit* supportText_ = nullptr;
  std::array<CLinkStatic*, 3> links_{};
};

}  // namespace korv
