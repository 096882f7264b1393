#pragma once
// The main window's client area: the alarm grid listing the frame's alarm list. It reloads
// the list through the display filter, puts a new alarm's row at the top, follows
// acknowledgements and deletions, sorts by header clicks, carries the alarm commands of the
// right-click menu (view graph, acknowledge, delete), exports the grid as a fixed-width text
// and prints it through a print preview.
//
// The view follows the list it shows by the list's own change notices (by position); the
// frame's window calls (AddAlarmRow, UpdateAlarmRow, RemoveAlarmRow) may be passed on as well:
// a row already shown is not added twice.
//
// The view never waits for a store that another program holds: a reload that cannot read it
// keeps the rows (or, before anything was read, an empty grid that says so), the status bar
// tells why, and the frame's timer tries again every second; a delete is refused at once.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/AlarmList.h"
#include "app/gui/grid/AlarmGridCells.h"
#include "app/gui/grid/AlarmGridCtrl.h"
#include "app/gui/grid/AlarmSort.h"
#include "app/gui/grid/KorvaneViewHost.h"
#include "app/gui/grid/ViewPrompts.h"

class QAction;

namespace korv {

class CAlarmIconList;
class CLanguageTable;

// The view's commands, as the menus send them.
namespace ViewCommand {
constexpr int kViewGraph = 251;
constexpr int kAcknowledgeAlarm = 252;
constexpr int kAcknowledgeSelected = 253;
constexpr int kDeleteAlarm = 254;
constexpr int kDeleteSelected = 255;
}  // namespace ViewCommand

// An alarm as a command captured it before asking the user: found again afterwards in the
// list of that moment, since a reload or a new alarm may come while the box is open.
struct AlarmKey {
  AlarmRecord alarm{};  // site id, stamp, type and channel count
  std::int64_t storeOffset = 0;
};

struct ViewPromptSet {
  IMessageBoxes* boxes = nullptr;
  ISaveFileDialog* saveFile = nullptr;
  IPopupMenu* menu = nullptr;
};

class CKorvaneView : public QWidget {
  Q_OBJECT
 public:
  // Without prompts the Qt boxes, dialog and menu are used.
  CKorvaneView(IKorvaneViewHost& host, const CLanguageTable& texts, const CAlarmIconList& icons,
               ViewPromptSet prompts = {}, QWidget* parent = nullptr);
  ~CKorvaneView() override;

  // The list from the store through the display filter. The store is tried once: when it cannot
  // be read now (another program holds it) the grid keeps what it shows, the host's status bar
  // says so, and the answer is false; RetryWaitingReload then tries again.
  bool ReloadAlarms();
  // A reload that waits for the store is tried again (the frame's timer, once a second); true
  // when it read the store now.
  bool RetryWaitingReload();
  bool ReloadWaits() const { return storeWait_.has_value(); }
  // The rows show the store as a reload read it (else nothing has been read from it yet).
  bool StoreRead() const { return lastRead_; }
  // What the window waits for before the store can be read (a file of the start another program
  // holds): an empty grid says it, as it says that the store is waited for. Empty: nothing.
  void ShowFilesWait(const QString& text);
  void AddAlarmRow(const AlarmListNode& node);
  void UpdateAlarmRow(const AlarmListNode& node);
  void RemoveAlarmRow(const AlarmListNode& node);
  // Row 0 is the header (node unused); a data row shows the node.
  void FillRow(int row, const AlarmListNode* node);
  void SortByColumn(unsigned column, int toggle);

  // Commands. The single-alarm ones act on the focus row, the others on the selection.
  void OnCommand(int command);
  void OnViewAlarmGraph();
  void OnAcknowledgeAlarm();
  void OnDeleteAlarm();
  bool AcknowledgeSelected();
  bool DeleteSelectedAcknowledged();
  const AlarmListNode* GetSelectedNode() const;
  // For the frame's acknowledge-selected command: capture the selection before its box, then
  // acknowledge the captured alarms that are still listed. Answers whether any was.
  std::vector<AlarmKey> CaptureSelected() const;
  bool AcknowledgeCaptured(const std::vector<AlarmKey>& keys);

  void ShowAlarmMenu();
  void ExportAlarmList();
  void PrintPreview();
  // Print preview (Ctrl+P); the frame may put it in its menu.
  QAction* PrintPreviewAction() const { return printAction_; }

  CAlarmGridCtrl& Grid() { return *grid_; }
  const CAlarmSortState& SortState() const { return sort_; }

 private:
  const CAlarmList* ShownList() const { return shownList_; }
  AlarmListNode* NodeOfRow(int row) const;
  std::optional<AlarmKey> KeyOfRow(int row) const;
  std::vector<AlarmListNode*> FindKeys(const std::vector<AlarmKey>& keys) const;
  int RowOfNode(const AlarmListNode& node);
  void OnListChanged(AlarmListChange change, int position);
  void InsertAlarmRow(const AlarmListNode& node, bool mayReload);
  void ScheduleReload();
  void ShowList(std::unique_ptr<CAlarmList> fresh, std::optional<std::vector<std::size_t>> kept);
  void WaitForStore(std::unique_ptr<CAlarmList> unread);
  void EndStoreWait();
  void ShowEmptyText();
  void TellDeleteNotDone();
  void FillHeader();
  std::optional<std::vector<std::size_t>> TakeKeptOrder(const CAlarmList& newList);
  void FillSortedRows(const CAlarmList& list, std::optional<std::vector<std::size_t>> kept);
  bool Ask(int text, int caption);
  void Tell(int text, int caption);
  std::vector<PopupMenuItem> AlarmMenuItems(int row) const;
  QString MenuText(int text, const AlarmListNode& node) const;

  IKorvaneViewHost& host_;
  const CLanguageTable& texts_;
  const CAlarmIconList& icons_;
  std::unique_ptr<IMessageBoxes> ownBoxes_;
  std::unique_ptr<ISaveFileDialog> ownSaveFile_;
  std::unique_ptr<IPopupMenu> ownMenu_;
  ViewPromptSet prompts_;
  CAlarmCellSource cells_;
  CAlarmGridCtrl* grid_;
  QAction* printAction_;
  CAlarmSortState sort_;
  CAlarmList* shownList_ = nullptr;
  int shownPositions_ = 0;            // list positions 0..n-1 have been given rows
  std::vector<int> rowOfPosition_;    // grid row by list position; rebuilt when stale
  bool rowIndexStale_ = true;
  bool reloadPending_ = false;
  // The rows show the store as a reload read it (else nothing has been read from it yet).
  bool lastRead_ = false;
  std::optional<int> storeWait_;  // a reload waits for the store: the cause it could not be read
  QString storeWaitText_;         // what the grid says of it
  QString filesWaitText_;         // see ShowFilesWait
  // The rows show the list in the order a reload gives (filled in list order, then sorted); a
  // header click sorts the rows as they stand, and a new row goes to the top unsorted.
  bool rowsInReloadOrder_ = false;
  std::vector<std::size_t> reloadOrder_;  // the list positions in the order the last reload gave
};

}  // namespace korv
