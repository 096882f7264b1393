// The alarm list export: the grid as shown (header first, rows in the grid's order, the cell
// texts) into a fixed-width text file that the user names.

#include <QDir>

#include "app/gui/grid/KorvaneView.h"
#include "app/gui/grid/TextTableWriter.h"
#include "store/text/Cp1252.h"

namespace korv {
namespace {

// Given widths of the seven columns; each column is four characters wider, 153 in all.
const std::vector<int> kExportWidths = {15, 10, 20, 10, 20, 20, 30};

}  // namespace

void CKorvaneView::ExportAlarmList() {
  const QString folder = QDir::currentPath();  // whatever folder the dialog was shown
  const std::optional<std::string> path =
      prompts_.saveFile->AskSavePath(this, QStringLiteral("Alarm Export (*.txt)"), QStringLiteral("txt"));
  QDir::setCurrent(folder);
  if (!path) return;
  CTextTableWriter writer;
  if (!writer.Open(*path)) {
    prompts_.boxes->Show(this, QStringLiteral("Error Createing Export File"), QStringLiteral("Export Error"),
                         BoxIcon::kError, BoxButtons::kOk);
    return;
  }
  writer.SetColumns(kExportWidths);
  bool written = true;
  for (int row = 0; row < grid_->GetRowCount() && written; ++row) {
    std::vector<std::string> texts;
    for (int c = 0; c < kAlarmGridColumnCount; ++c)
      texts.push_back(Utf8ToCp1252(grid_->GetItemText(row, c).toStdString()));
    written = writer.WriteRow(texts);
  }
  // A disk that fills up must not pass for a finished export.
  if (!written)
    prompts_.boxes->Show(this, QStringLiteral("Error Writing Export File"), QStringLiteral("Export Error"),
                         BoxIcon::kError, BoxButtons::kOk);
}

}  // namespace korv
