/*
 * Builds what each alarm grid cell shows. Header cells take their text and image from fixed
 * tables. Row cells take text, image and colour from the row's alarm list node. The cell source
 * turns a row's param into its node and answers the grid's questions for text, image and colour.
 * Texts stay Windows-1252 until DisplayText turns them into a QString.
 */
#include "app/gui/grid/AlarmGridCells.h"

#include <array>

#include "app/core/AlarmTexts.h"
#include "app/core/ForwardMessage.h"
#include "store/tables/ChannelTypeTable.h"
#include "store/text/Cp1252.h"
#include "store/text/LanguageTable.h"

namespace korv {
namespace {

// Both tables are indexed by grid column, in the same order as the switch in DataCell. An image of
// -1 means the header shows none.
constexpr std::array<int, kAlarmGridColumnCount> kHeaderTexts = {953, 954, 955, 386, 956, 957, 958};
constexpr std::array<int, kAlarmGridColumnCount> kHeaderImages = {-1, -1, 59, 23, 68, 52, -1};
constexpr int kAcknowledgedText = 959;
constexpr int kNewText = 343;
constexpr int kAcknowledgedImage = 51;
constexpr int kNewImage = 50;
// A site the database could not answer for yet (another program holds it, its editor is writing
// it) is no site that the database lacks: the program's own words, until the list reads it.
constexpr const char* kSiteNotReadText = "Site not read yet: the site database cannot be read now";

// Only the state and site id columns show an image.
int DataCellImage(int column, const AlarmListNode& node) {
  switch (column) {
    case 0: return IsAlarmAcknowledged(node.alarm) ? kAcknowledgedImage : kNewImage;
    case 1: return ChannelIconIndex(node.SiteImage(), 1);
    default: return -1;
  }
}

AlarmCell DataCell(int column, const AlarmListNode& node, const CAlarmList& list, const CLanguageTable& texts) {
  AlarmCell cell;
  cell.colour = AlarmRowColour(node);
  cell.image = DataCellImage(column, node);
  const std::uint8_t type = AlarmType(node.alarm);
  const bool channelless = IsChannellessType(type);
  switch (column) {
    case 0:
      cell.text = texts.GetText(IsAlarmAcknowledged(node.alarm) ? kAcknowledgedText : kNewText);
      break;
    case 1:
      cell.text = AlarmSiteId(node.alarm);
      break;
    case 2:
      cell.text = AlarmTypeText(type, texts);
      break;
    case 3:
      // The channel byte is read as signed and shown counting from 1. A stored 0 shows "1", and a
      // stored 0xFF reads as -1 and shows "0".
      if (!channelless) cell.text = std::to_string(static_cast<std::int8_t>(AlarmChannel(node.alarm)) + 1);
      break;
    case 4:
      if (!channelless) cell.text = node.ChannelName();
      break;
    case 5:
      cell.text = list.FormatTimeStamp(AlarmStamp(node.alarm));
      break;
    case 6:
      // Only a node whose site is marked unread gets the fixed text. A node with no site falls
      // through to SiteDescription.
      cell.text = node.site && node.site->unread ? kSiteNotReadText : node.SiteDescription();
      break;
    default:
      break;
  }
  return cell;
}

}  // namespace

GridColour AlarmRowColour(const AlarmListNode& node) {
  if (IsAlarmAcknowledged(node.alarm)) return kGridBlack;
  // An unacknowledged alarm is green when its type has kAlarmTypeFlag set and red otherwise. An
  // acknowledged alarm is black whatever its type.
  return (AlarmType(node.alarm) & kAlarmTypeFlag) ? kAlarmGreen : kAlarmRed;
}

std::optional<AlarmCell> GetAlarmCellText(int column, bool header, const AlarmListNode* node,
                                          const CAlarmList* list, const CLanguageTable& texts) {
  // Without a list nothing is returned, even for the header. With a list but no node, a row gets
  // an empty default cell.
  if (!list) return std::nullopt;
  if (header) {
    AlarmCell cell;
    // A header column outside 0..6 gives an empty default cell and never reads past the tables.
    if (column >= 0 && column < kAlarmGridColumnCount) {
      cell.text = texts.GetText(kHeaderTexts[static_cast<std::size_t>(column)]);
      cell.image = kHeaderImages[static_cast<std::size_t>(column)];
    }
    return cell;
  }
  if (!node) return AlarmCell{};
  return DataCell(column, *node, *list, texts);
}

QString DisplayText(const std::string& cp1252) {
  // Each byte becomes exactly one UTF-16 unit, so the string has as many characters as the input
  // has bytes. The buffer can start uninitialised because the loop writes every position.
  QString text(static_cast<qsizetype>(cp1252.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (unsigned char byte : cp1252) *out++ = QChar(static_cast<char16_t>(Cp1252CodePoint(byte)));
  return text;
}

std::optional<AlarmCell> CAlarmCellSource::Cell(GridParam rowData, int col) const {
  return GetAlarmCellText(col, false, NodeOfParam(rowData), list_, texts_);
}

QString CAlarmCellSource::CellText(GridParam rowData, int col) const {
  const std::optional<AlarmCell> cell = Cell(rowData, col);
  return cell ? DisplayText(cell->text) : QString();
}

int CAlarmCellSource::CellImage(GridParam rowData, int col) const {
  const AlarmListNode* node = NodeOfParam(rowData);
  // When the node or the list is missing, the image is -1 and the colour black. CellText gives an
  // empty string when Cell has nothing.
  return node && list_ ? DataCellImage(col, *node) : -1;
}

GridColour CAlarmCellSource::CellColour(GridParam rowData, int col) const {
  (void)col;
  const AlarmListNode* node = NodeOfParam(rowData);
  return node && list_ ? AlarmRowColour(*node) : kGridBlack;
}

}  // namespace korv
