#pragma once
// What each cell of the alarm grid shows, made from the row's alarm node when the grid asks:
// the seven columns (state, site id, alarm type, channel, channel name, date and time, site
// description), their header texts and images, and the text colour of an alarm's row (red
// while unacknowledged, green for an unacknowledged alarm with the type flag, black once
// acknowledged). Texts are the stored Windows-1252 texts; the grid converts them for display.

#include <optional>
#include <string>

#include "app/core/AlarmList.h"
#include "app/gui/grid/AlarmSort.h"
#include "app/gui/grid/GridCellSource.h"

namespace korv {

class CLanguageTable;

constexpr GridColour kAlarmRed = GridRgb(255, 0, 0);
constexpr GridColour kAlarmGreen = GridRgb(0, 128, 0);

struct AlarmCell {
  std::string text;
  int image = -1;
  GridColour colour = kGridBlack;
};

// A header cell (node unused) or a data cell of the node (a null node gives an empty cell).
// None when there is no alarm list.
std::optional<AlarmCell> GetAlarmCellText(int column, bool header, const AlarmListNode* node,
                                          const CAlarmList* list, const CLanguageTable& texts);

// The text colour of an alarm's row.
GridColour AlarmRowColour(const AlarmListNode& node);

// Windows-1252 bytes as display text.
QString DisplayText(const std::string& cp1252);

class CAlarmCellSource : public IGridCellSource {
 public:
  explicit CAlarmCellSource(const CLanguageTable& texts) : texts_(texts) {}
  // The list whose nodes the rows carry (its date format is used); none: every cell is empty.
  void SetList(const CAlarmList* list) { list_ = list; }

  QString CellText(GridParam rowData, int col) const override;
  int CellImage(GridParam rowData, int col) const override;
  GridColour CellColour(GridParam rowData, int col) const override;

 private:
  std::optional<AlarmCell> Cell(GridParam rowData, int col) const;

  const CLanguageTable& texts_;
  const CAlarmList* list_ = nullptr;
};

inline const AlarmListNode* NodeOfParam(GridParam p) { return reinterpret_cast<const AlarmListNode*>(p); }
inline GridParam ParamOfNode(const AlarmListNode* n) { return reinterpret_cast<GridParam>(n); }

}  // namespace korv
