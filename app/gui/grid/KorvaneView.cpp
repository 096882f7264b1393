#include "app/gui/grid/KorvaneView.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>
#include <unordered_map>

#include "app/core/AlarmCore.h"
#include "app/gui/grid/AlarmIconList.h"
#include "app/gui/grid/AlarmListFilter.h"
#include "app/gui/grid/KeptSortOrder.h"
#include "app/gui/grid/StoreWaitTexts.h"
#include "store/files/SafeStdioFile.h"
#include "store/text/LanguageTable.h"
#include "store/text/SafeFormat.h"

namespace korv {
namespace {

constexpr int kGridControlId = 100;
constexpr int kAcknowledgeText = 968;
constexpr int kAcknowledgeCaption = 969;
constexpr int kDeleteText = 997;
constexpr int kDeleteCaption = 998;
constexpr int kNotDeletedText = 999;
constexpr int kMenuViewGraph = 985;
constexpr int kMenuAcknowledgeSelected = 899;
constexpr int kMenuDeleteSelected = 995;
constexpr int kMenuAcknowledge = 984;
constexpr int kMenuDelete = 996;

// The wait cursor for as long as a reload runs.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

bool SameKey(const AlarmListNode& node, const AlarmKey& key) {
  return node.storeOffset == key.storeOffset &&
         std::equal(key.alarm.begin(), key.alarm.begin() + AlarmField::fromMessage, node.alarm.begin());
}

}  // namespace

CKorvaneView::CKorvaneView(IKorvaneViewHost& host, const CLanguageTable& texts, const CAlarmIconList& icons,
                           ViewPromptSet prompts, QWidget* parent)
    : QWidget(parent), host_(host), texts_(texts), icons_(icons), prompts_(prompts), cells_(texts) {
  if (!prompts_.boxes) prompts_.boxes = (ownBoxes_ = std::make_unique<CQtMessageBoxes>()).get();
  if (!prompts_.saveFile) prompts_.saveFile = (ownSaveFile_ = std::make_unique<CQtSaveFileDialog>()).get();
  if (!prompts_.menu) prompts_.menu = (ownMenu_ = std::make_unique<CQtPopupMenu>()).get();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  grid_ = new CAlarmGridCtrl(this);
  grid_->setObjectName(QStringLiteral("alarmGrid%1").arg(kGridControlId));
  layout->addWidget(grid_);
  grid_->SetEditable(false);
  grid_->EnableDragAndDrop(false);
  grid_->SetListMode(true);
  grid_->SetImageList(&icons_);
  grid_->SetCellSource(&cells_);
  grid_->SetDefaultCellType(std::make_shared<CAlarmGridCell>());
  grid_->SetSortHandler([this](int column) { SortByColumn(static_cast<unsigned>(column), 1); });
  grid_->SetMenuHandler([this] { ShowAlarmMenu(); });
  printAction_ = new QAction(this);
  printAction_->setText(DisplayText(texts_.GetText(518)));
  printAction_->setShortcut(QKeySequence::Print);
  printAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(printAction_, &QAction::triggered, this, &CKorvaneView::PrintPreview);
  addAction(printAction_);
}

// The list may go before the view (the frame's core is deleted first) or after it (a reload's
// old list): the view never reaches into the list as it goes, and the list's notices find the
// view only while it exists.
CKorvaneView::~CKorvaneView() = default;

// A store that cannot be read now (another program holds it) never holds the window up: the load
// tries it once, the grid keeps what it shows, and the status bar says why until a later second's
// reload reads it (RetryWaitingReload, from the frame's timer).
bool CKorvaneView::ReloadAlarms() {
  const WaitCursor wait;
  reloadPending_ = false;
  std::unique_ptr<CAlarmList> list = host_.AlarmCore().NewAlarmList();
  const AlarmListFilter filter = AlarmListFilterOf(host_.DisplaySettings());
  host_.PollStoreWatcher();
  if (!list->Load(filter.takeUnacknowledged, filter.takePeriod, filter.periodSeconds, host_.Midnight())) {
    WaitForStore(std::move(list));
    return false;
  }
  std::optional<std::vector<std::size_t>> kept = TakeKeptOrder(*list);
  ShowList(std::move(list), std::move(kept));
  lastRead_ = true;
  EndStoreWait();
  ShowEmptyText();
  return true;
}

bool CKorvaneView::RetryWaitingReload() { return storeWait_ && ReloadAlarms(); }

// The grid keeps the list in use while it stands for the store that could not be read. At the
// start, or once another data folder is in force, that list has read nothing of the store (the
// other store's list goes: new alarms must not go into a store no longer in force); its appends
// wait until a reload reads the store, so that none is stored without the duplicate check.
void CKorvaneView::WaitForStore(std::unique_ptr<CAlarmList> unread) {
  CAlarmCore& core = host_.AlarmCore();
  const int cause = unread->LastStoreCause();
  if (core.GetAlarmList().StorePath() != unread->StorePath()) {
    lastRead_ = false;
    ShowList(std::move(unread), std::nullopt);
  } else if (shownList_ != &core.GetAlarmList()) {
    lastRead_ = false;
    ShowList(nullptr, std::nullopt);
  }
  if (!lastRead_) shownList_->HoldAppendsUntilRead(cause);
  // Once an outage in the error log; the status bar follows every try.
  if (!storeWait_) AppendFileErrorLine(StoreWaitLogLine(shownList_->StorePath(), cause));
  storeWait_ = cause;
  storeWaitText_ = StoreWaitText(shownList_->StorePath(), cause, lastRead_);
  host_.ShowStoreNotice(StoreWaitNotice(shownList_->StorePath(), cause));
  ShowEmptyText();
}

void CKorvaneView::EndStoreWait() {
  if (!storeWait_) return;
  storeWait_.reset();
  storeWaitText_.clear();
  host_.ShowStoreNotice(QString());
  ShowEmptyText();
}

void CKorvaneView::ShowFilesWait(const QString& text) {
  filesWaitText_ = text;
  ShowEmptyText();
}

// An empty grid says why it is empty: it stands for nothing read, not for a store without alarms.
void CKorvaneView::ShowEmptyText() {
  if (lastRead_) {
    grid_->SetEmptyText(QString());
  } else {
    grid_->SetEmptyText(storeWait_ ? storeWaitText_ : filesWaitText_);
  }
}

// The rows of a list, sorted as the view sorts; a list of the view's own (fresh) becomes the
// core's list in use, none shows the core's list in use.
void CKorvaneView::ShowList(std::unique_ptr<CAlarmList> fresh, std::optional<std::vector<std::size_t>> kept) {
  CAlarmCore& core = host_.AlarmCore();
  CAlarmList& list = fresh ? *fresh : core.GetAlarmList();
  grid_->ShowAnew();
  shownList_ = &list;
  cells_.SetList(shownList_);
  grid_->SetFixedRowCount(1);
  grid_->SetFixedColumnCount(0);
  FillSortedRows(list, std::move(kept));
  if (fresh) core.SetAlarmList(std::move(fresh));  // the old list goes once no row points into it
  list.SetObserver([view = QPointer<CKorvaneView>(this)](AlarmListChange change, int position) {
    if (view) view->OnListChanged(change, position);
  });
  grid_->AutoSize();
  grid_->RedrawNow();
}

// The new list's order taken from the rows shown, when they show the list that goes in the order
// a reload gave it. The order shown is taken over: the fill that follows sets a new one.
std::optional<std::vector<std::size_t>> CKorvaneView::TakeKeptOrder(const CAlarmList& newList) {
  if (!rowsInReloadOrder_ || !shownList_ || &host_.AlarmCore().GetAlarmList() != shownList_) return std::nullopt;
  return KeptSortOrder(std::move(reloadOrder_), *shownList_, newList, sort_.Column(), sort_.State(sort_.Column()));
}

// The list's rows in the order a reload sorts them (by the kept order when there is one: the
// same order, found without sorting), and the header.
void CKorvaneView::FillSortedRows(const CAlarmList& list, std::optional<std::vector<std::size_t>> kept) {
  const unsigned column = static_cast<unsigned>(sort_.Column());
  const int s = sort_.Advance(column, 0, kAlarmGridColumnCount);
  reloadOrder_ = kept ? std::move(*kept) : ReloadSortOrder(list, static_cast<int>(column), s);
  const int count = list.GetCount();
  grid_->Model().ResetRows(count, kAlarmGridColumnCount, [&](int i) {
    return ParamOfNode(list.NodeAt(static_cast<int>(reloadOrder_[static_cast<std::size_t>(i)])));
  });
  FillHeader();
  rowsInReloadOrder_ = grid_->MarkSorted(static_cast<int>(column), s == 1);
  shownPositions_ = count;
  rowIndexStale_ = true;
}

void CKorvaneView::FillHeader() { FillRow(0, nullptr); }

void CKorvaneView::FillRow(int row, const AlarmListNode* node) {
  if (row != 0) {
    rowsInReloadOrder_ = false;
    grid_->SetRowData(row, ParamOfNode(node));
    return;
  }
  for (int c = 0; c < grid_->GetColumnCount(); ++c) {
    GV_ITEM item;
    item.row = 0;
    item.col = c;
    item.mask = GVIF_TEXT | GVIF_PARAM | GVIF_FGCLR | GVIF_FORMAT;
    item.format = DT_CENTER | DT_VCENTER | DT_WORDBREAK;
    const std::optional<AlarmCell> cell = GetAlarmCellText(c, true, nullptr, shownList_, texts_);
    item.text = cell ? DisplayText(cell->text) : QString();
    item.textColour = cell ? cell->colour : kGridBlack;
    if (cell && cell->image >= 0) {
      item.mask |= GVIF_IMAGE;
      item.image = cell->image;
    }
    grid_->SetItem(item);
  }
}

void CKorvaneView::AddAlarmRow(const AlarmListNode& node) { InsertAlarmRow(node, true); }

void CKorvaneView::InsertAlarmRow(const AlarmListNode& node, bool mayReload) {
  if (shownList_ && node.position < shownPositions_ && shownList_->NodeAt(node.position) == &node) return;
  if (!shownList_ || grid_->GetRowCount() <= 1 || shownList_->NodeAt(node.position) != &node) {
    // A list telling of its own append is still inside that append: it must not be replaced
    // under it, so its reload waits for the event loop.
    if (mayReload) {
      ReloadAlarms();
    } else {
      ScheduleReload();
    }
    return;
  }
  grid_->InsertRow(1);
  FillRow(1, &node);
  shownPositions_ = node.position + 1;
  rowIndexStale_ = true;
  grid_->RedrawNow();
}

void CKorvaneView::ScheduleReload() {
  if (reloadPending_) return;
  reloadPending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (reloadPending_) ReloadAlarms();
  });
}

void CKorvaneView::UpdateAlarmRow(const AlarmListNode& node) {
  // An acknowledgement changes the value the state column sorts by.
  if (sort_.Column() == 0) rowsInReloadOrder_ = false;
  const int row = RowOfNode(node);
  if (row > 0) grid_->Model().RowsChanged(row, row);
}

void CKorvaneView::RemoveAlarmRow(const AlarmListNode& node) {
  const int row = RowOfNode(node);
  if (row <= 0) return;
  grid_->Model().RemoveDataRows(row - 1, 1);
  rowIndexStale_ = true;
}

void CKorvaneView::OnListChanged(AlarmListChange change, int position) {
  const AlarmListNode* node = shownList_ ? shownList_->NodeAt(position) : nullptr;
  switch (change) {
    case AlarmListChange::kInserted:
      if (node) InsertAlarmRow(*node, false);
      break;
    case AlarmListChange::kChanged:
      if (node) UpdateAlarmRow(*node);
      break;
    case AlarmListChange::kRemoved:
      if (node) RemoveAlarmRow(*node);
      break;
    case AlarmListChange::kReloaded:
      grid_->DeleteAllItems();
      FillSortedRows(*shownList_, std::nullopt);
      grid_->AutoSize();
      grid_->RedrawNow();
      break;
  }
}

int CKorvaneView::RowOfNode(const AlarmListNode& node) {
  if (!shownList_ || shownList_->NodeAt(node.position) != &node) return -1;
  if (rowIndexStale_) {
    rowOfPosition_.assign(static_cast<std::size_t>(shownList_->GetCount()), -1);
    for (int row = 1; row < grid_->GetRowCount(); ++row) {
      const AlarmListNode* n = NodeOfRow(row);
      if (n && n->position < static_cast<int>(rowOfPosition_.size())) rowOfPosition_[static_cast<std::size_t>(n->position)] = row;
    }
    rowIndexStale_ = false;
  }
  return node.position < static_cast<int>(rowOfPosition_.size()) ? rowOfPosition_[static_cast<std::size_t>(node.position)] : -1;
}

void CKorvaneView::SortByColumn(unsigned column, int toggle) {
  rowsInReloadOrder_ = false;  // the rows as they stand are sorted, not the list's order
  const int s = sort_.Advance(column, toggle, grid_->GetColumnCount());
  const int col = static_cast<int>(column);
  if (const AlarmSortKey key = AlarmColumnKey(col)) {
    // Larger first in state 1, as the column's comparison orders.
    grid_->SortItemsByKey([key](GridParam p) { return -key(NodeOfParam(p)); }, col, s == 1);
    rowIndexStale_ = true;
  } else if (const AlarmCompare compare = AlarmColumnComparison(col)) {
    grid_->SortItems(
        [compare](GridParam a, GridParam b, GridParam data) {
          return compare(NodeOfParam(a), NodeOfParam(b), static_cast<int>(data));
        },
        col, s == 1, s);
    rowIndexStale_ = true;
  }
  grid_->RedrawNow();
}

AlarmListNode* CKorvaneView::NodeOfRow(int row) const {
  if (row < 1 || row >= grid_->GetRowCount()) return nullptr;
  return const_cast<AlarmListNode*>(NodeOfParam(grid_->GetItemData(row, 0)));
}

std::optional<AlarmKey> CKorvaneView::KeyOfRow(int row) const {
  const AlarmListNode* node = NodeOfRow(row);
  if (!node) return std::nullopt;
  return AlarmKey{node->alarm, node->storeOffset};
}

std::vector<AlarmListNode*> CKorvaneView::FindKeys(const std::vector<AlarmKey>& keys) const {
  std::vector<AlarmListNode*> found;
  if (!shownList_ || keys.empty()) return found;
  std::unordered_map<std::int64_t, AlarmListNode*> byOffset;
  for (int i = 0; i < shownList_->GetCount(); ++i) {
    AlarmListNode* node = shownList_->NodeAt(i);
    byOffset.emplace(node->storeOffset, node);
  }
  for (const AlarmKey& key : keys) {
    auto it = byOffset.find(key.storeOffset);
    if (it != byOffset.end() && SameKey(*it->second, key)) found.push_back(it->second);
  }
  return found;
}

bool CKorvaneView::Ask(int text, int caption) {
  return prompts_.boxes->Show(this, DisplayText(texts_.GetText(text)), DisplayText(texts_.GetText(caption)),
                              BoxIcon::kQuestion, BoxButtons::kOkCancel) == kBoxOk;
}

void CKorvaneView::Tell(int text, int caption) {
  prompts_.boxes->Show(this, DisplayText(texts_.GetText(text)), DisplayText(texts_.GetText(caption)),
                       BoxIcon::kInformation, BoxButtons::kOk);
}

void CKorvaneView::OnCommand(int command) {
  switch (command) {
    case ViewCommand::kViewGraph: OnViewAlarmGraph(); break;
    case ViewCommand::kAcknowledgeAlarm: OnAcknowledgeAlarm(); break;
    case ViewCommand::kAcknowledgeSelected: host_.OnAcknowledgeSelected(); break;
    case ViewCommand::kDeleteAlarm: OnDeleteAlarm(); break;
    case ViewCommand::kDeleteSelected: DeleteSelectedAcknowledged(); break;
    default: break;
  }
}

void CKorvaneView::OnViewAlarmGraph() { host_.ShowGraphDialog(NodeOfRow(grid_->GetFocusCell().row)); }

void CKorvaneView::OnAcknowledgeAlarm() {
  // The timers run while the box is open: the alarm is taken now and found again after OK.
  const std::optional<AlarmKey> key = KeyOfRow(grid_->GetFocusCell().row);
  if (!Ask(kAcknowledgeText, kAcknowledgeCaption) || !key) return;
  const std::vector<AlarmListNode*> nodes = FindKeys({*key});
  if (nodes.empty()) return;
  host_.AlarmCore().AcknowledgeAlarm(*nodes.front());
  ReloadAlarms();
  host_.UpdateAlarmCount();
}

// A delete changes the store at once or not at all: a store that another program holds refuses
// it at once with that reason (the alarms stay listed, acknowledged, for the operator to delete
// again), rather than a delete done unseen at some later second.
void CKorvaneView::OnDeleteAlarm() {
  const std::optional<AlarmKey> key = KeyOfRow(grid_->GetFocusCell().row);
  if (!Ask(kDeleteText, kDeleteCaption) || !key) return;
  const std::vector<AlarmListNode*> nodes = FindKeys({*key});
  if (nodes.empty()) return;
  const CAlarmCore::Deleted outcome = host_.AlarmCore().DeleteAlarm(*nodes.front());
  if (outcome == CAlarmCore::Deleted::kYes) ReloadAlarms();
  if (outcome == CAlarmCore::Deleted::kStoreHeld) TellDeleteNotDone();
}

void CKorvaneView::TellDeleteNotDone() {
  const CAlarmList& list = host_.AlarmCore().GetAlarmList();
  prompts_.boxes->Show(this, DeleteNotDoneText(list.StorePath(), list.LastStoreCause()),
                       DisplayText(texts_.GetText(kDeleteCaption)), BoxIcon::kInformation, BoxButtons::kOk);
}

std::vector<AlarmKey> CKorvaneView::CaptureSelected() const {
  std::vector<AlarmKey> keys;
  for (int row : grid_->SelectedRows()) {
    if (const std::optional<AlarmKey> key = KeyOfRow(row)) keys.push_back(*key);
  }
  return keys;
}

bool CKorvaneView::AcknowledgeCaptured(const std::vector<AlarmKey>& keys) {
  const std::vector<AlarmListNode*> nodes = FindKeys(keys);
  host_.AlarmCore().AcknowledgeAlarms(nodes);
  if (!nodes.empty()) ReloadAlarms();
  return !nodes.empty();
}

bool CKorvaneView::AcknowledgeSelected() {
  if (!shownList_) return false;
  return AcknowledgeCaptured(CaptureSelected());
}

bool CKorvaneView::DeleteSelectedAcknowledged() {
  const std::vector<AlarmKey> keys = CaptureSelected();
  if (!Ask(kDeleteText, kDeleteCaption)) return false;
  bool deleted = false;
  bool refused = false;
  bool held = false;
  for (AlarmListNode* node : FindKeys(keys)) {
    const CAlarmCore::Deleted outcome = host_.AlarmCore().DeleteAlarm(*node);
    if (outcome == CAlarmCore::Deleted::kStoreHeld) {
      held = true;  // a peer holds the store: the others would find it held as well
      break;
    }
    (outcome == CAlarmCore::Deleted::kYes ? deleted : refused) = true;
  }
  if (deleted || refused) ReloadAlarms();
  // The held store is the reason the command did not finish: the one box says so.
  if (held) {
    TellDeleteNotDone();
  } else if (refused) {
    Tell(kNotDeletedText, kDeleteCaption);
  }
  return deleted;
}

const AlarmListNode* CKorvaneView::GetSelectedNode() const {
  const std::vector<int> rows = grid_->SelectedRows();
  return rows.empty() ? nullptr : NodeOfRow(rows.back());
}

QString CKorvaneView::MenuText(int text, const AlarmListNode& node) const {
  return DisplayText(SafeFormat("%s: %s...", {texts_.GetText(text), AlarmSiteId(node.alarm)}));
}

std::vector<PopupMenuItem> CKorvaneView::AlarmMenuItems(int row) const {
  const AlarmListNode* node = NodeOfRow(row);
  if (row <= 0 || !node) return {};
  const bool right = host_.MayAcknowledgeAndDelete();
  const bool acknowledged = IsAlarmAcknowledged(node->alarm);
  std::vector<PopupMenuItem> items{{ViewCommand::kViewGraph, MenuText(kMenuViewGraph, *node), true}};
  if (grid_->IsRowSelected(row)) {
    items.push_back({ViewCommand::kAcknowledgeSelected, DisplayText(texts_.GetText(kMenuAcknowledgeSelected)), right});
    items.push_back({ViewCommand::kDeleteSelected, DisplayText(texts_.GetText(kMenuDeleteSelected)), right});
  } else {
    items.push_back({ViewCommand::kAcknowledgeAlarm, MenuText(kMenuAcknowledge, *node), right && !acknowledged});
    items.push_back({ViewCommand::kDeleteAlarm, MenuText(kMenuDelete, *node), right && acknowledged});
  }
  return items;
}

void CKorvaneView::ShowAlarmMenu() {
  const std::vector<PopupMenuItem> items = AlarmMenuItems(grid_->GetFocusCell().row);
  if (items.empty()) return;
  const int command = prompts_.menu->Track(this, items, QCursor::pos());
  if (command != 0) OnCommand(command);
}

void CKorvaneView::PrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { grid_->Print(*p); });
  preview.exec();
}

}  // namespace korv
