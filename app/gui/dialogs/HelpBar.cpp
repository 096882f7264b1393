/*
 * Builds and runs the help side bar. The constructor lays out the logo, the search row, the tab
 * bar, the two lists and the read-only text, then loads the help file: its lines go into the text
 * control and its titles become topic rows. Search fills the result list from the shown text.
 * Opening a row highlights its range, saving each fragment's format so the next highlight restores
 * them first, and then scrolls there. The bar's width is a font-based base width plus extraWidth_,
 * which drags and maximising change and sizeHint reports to the frame's layout.
 */
#include "app/gui/dialogs/HelpBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/gui/dialogs/HelpBarLook.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/grid/StoreWaitTexts.h"
#include "store/files/FolderJoin.h"

namespace korv {

namespace {

constexpr int kTemplateWidthUnits = 182;  // the bar's width in dialog units before any drag
// Pixels from the bar's left edge in which a left press starts a width drag; the layout's left
// margin is derived from it too.
constexpr int kDragEdge = 15;
// Pixels between the logo's right edge and the painted title.
constexpr int kTitleGap = 10;
constexpr const char* kHelpBarLogoName = "helpbarlogo.bmp";

// A flat tool button that can be found by its object name.
QToolButton* IconButton(const QIcon& icon, const char* name) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setIcon(icon);
  button->setAutoRaise(true);
  return button;
}

// The topic and result lists share this look: whole-row selection, the help background, and at
// most 140 pixels high, so the text below gets the rest.
QListWidget* TopicList(const char* name) {
  auto* list = new QListWidget;
  list->setObjectName(name);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  QPalette palette = list->palette();
  palette.setColor(QPalette::Base, kHelpBackground);
  list->setPalette(palette);
  list->setMaximumHeight(140);
  return list;
}

// A cell height of 30 pixels, smaller when the title would run under the bar's buttons.
QFont TitleFont(const QString& title, int room) {
  QFont font(QStringLiteral("Arial"));
  font.setBold(true);
  int size = 24;
  // The decrement happens in the condition after a size has been set, so when nothing fits the
  // font stays at 13 pixels: at 13 the title is too wide, --size gives 12, the test fails, and 13
  // remains set.
  do {
    font.setPixelSize(size);
  } while (QFontMetrics(font).horizontalAdvance(title) > room && --size > 12);
  return font;
}

}  // namespace

// Controls are built before anything loads, because LoadHelpText, SetResultPlaceholder and
// LoadLogo all write into them.
CHelpBar::CHelpBar(HelpBarTexts texts, const HelpBarFiles& files, QWidget* parent) : QWidget(parent), texts_(std::move(texts)) {
  setObjectName("helpBar");
  // The frame's layout gives the bar the width it asks for (sizeHint), as far as its client area
  // reaches; a maximised bar never widens the window.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  // Tracking lets mouseMoveEvent switch to the resize cursor over the drag edge even with no
  // button held.
  setMouseTracking(true);
  BuildControls();
  // The bar never goes below its base width; sizeHint adds extraWidth_ on top of it.
  setMinimumWidth(BaseWidth());
  // One read attempt a second after a held file, and no more until that read fails again.
  helpRetry_.setSingleShot(true);
  helpRetry_.setInterval(1000);
  // A copy is passed, which keeps the argument apart from files_, the member that LoadHelpText
  // overwrites first.
  connect(&helpRetry_, &QTimer::timeout, this, [this] { LoadHelpText(HelpBarFiles(files_)); });
  LoadHelpText(files);
  // The result list starts with its placeholder and resultsAreHits_ false, so double-clicks there
  // do nothing until a search runs.
  SetResultPlaceholder(texts_.placeholder);
  // Done last, so a supplied logo replaces the drawn one that BuildControls set.
  LoadLogo(files.folders);
}

void CHelpBar::BuildControls() {
  logo_ = new QLabel;
  logo_->setObjectName("logo");
  logo_->setPixmap(HelpBarLogo());
  maximiseButton_ = IconButton(style()->standardIcon(QStyle::SP_TitleBarMaxButton), "maximiseButton");
  closeButton_ = IconButton(style()->standardIcon(QStyle::SP_TitleBarCloseButton), "closeButton");
  auto* header = new QHBoxLayout;
  header->addWidget(logo_);
  header->addStretch();
  header->addWidget(maximiseButton_, 0, Qt::AlignTop);
  header->addWidget(closeButton_, 0, Qt::AlignTop);

  searchEdit_ = new QLineEdit;
  searchEdit_->setObjectName("searchEdit");
  auto* searchButton = IconButton(QIcon(MagnifierIcon()), "searchButton");
  auto* search = new QHBoxLayout;
  search->addWidget(new QLabel(texts_.searchLabel));
  search->addWidget(searchEdit_, 1);
  search->addWidget(searchButton);

  tabs_ = new QTabBar;
  tabs_->addTab(texts_.topicsCaption);
  tabs_->addTab(texts_.resultsCaption);
  tabs_->setExpanding(false);
  topics_ = TopicList("topicList");
  results_ = TopicList("resultList");
  text_ = new QTextEdit;
  text_->setObjectName("helpText");
  text_->setReadOnly(true);
  QPalette palette = text_->palette();
  palette.setColor(QPalette::Base, kHelpBackground);
  text_->setPalette(palette);

  auto* layout = new QVBoxLayout(this);
  // 15 / 3 + 2 = 7 pixels of left margin keep that strip free of child widgets, so presses there
  // reach mousePressEvent.
  layout->setContentsMargins(kDragEdge / 3 + 2, 2, 2, 2);
  layout->addLayout(header);
  layout->addLayout(search);
  layout->addWidget(tabs_);
  layout->addWidget(topics_);
  layout->addWidget(results_);
  layout->addWidget(text_, 1);
  // Starts on the topics tab with the result list hidden and disabled.
  ShowList(0);

  connect(closeButton_, &QToolButton::clicked, this, &CHelpBar::CloseRequested);
  connect(maximiseButton_, &QToolButton::clicked, this, [this] { ToggleMaximise(); });
  connect(searchButton, &QToolButton::clicked, this, &CHelpBar::Search);
  connect(searchEdit_, &QLineEdit::returnPressed, this, &CHelpBar::Search);
  // Switching tabs shows the matching list; ShowList moves the tab back only when it differs.
  connect(tabs_, &QTabBar::currentChanged, this, &CHelpBar::ShowList);
  // Double-clicks are passed on as row numbers, so tests can call the same handlers.
  connect(topics_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { OpenTopicRow(topics_->row(item)); });
  connect(results_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { OpenResultRow(results_->row(item)); });
}

// The first folder whose logo loads supplies it; without one the bar keeps its own.
void CHelpBar::LoadLogo(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    const QPixmap supplied = LoadBitmapFile(JoinFolder(folder, kHelpBarLogoName));
    if (supplied.isNull()) continue;
    logo_->setPixmap(supplied);
    return;
  }
}

// Each load starts from an empty control: the retry is stopped and the text, topic rows and
// shownTopics_ are cleared, so a failed load leaves a blank bar.
void CHelpBar::LoadHelpText(const HelpBarFiles& files) {
  files_ = files;
  helpRetry_.stop();
  text_->clear();
  topics_->clear();
  shownTopics_.clear();
  HelpText help;
  std::string held;
  // On failure, held names the file another program holds. When it is empty, no file was found or
  // none parsed, and the bar stays blank with no retry.
  if (!LoadHelpFile(files.folders, files.extension, help, &held)) {
    if (held.empty()) return;
    // The wait text stands in the control until the single-shot timer reads again in a second,
    // using files_ saved above.
    text_->setPlainText(FileWaitText(QStringLiteral("The help"), QStringLiteral("the help text"), held));
    helpRetry_.start();
    return;
  }
  // The control's default point size is the base from which each line kind's size is scaled.
  const qreal baseHeight = text_->document()->defaultFont().pointSizeF();
  QTextCursor cursor(text_->document());
  for (const HelpLine& line : help.lines) {
    cursor.movePosition(QTextCursor::End);
    // Each line is appended at the end in its kind's format; no separator is added, so line ends
    // are those kept in the line texts.
    cursor.insertText(FromStored(line.text), HelpLineFormat(line.format, baseHeight));
  }
  // Each topic row carries its title's position in the text, which OpenTopicRow highlights and
  // scrolls to.
  for (const HelpTopic& topic : help.topics) AddTopic(FromStored(topic.title), topic.position);
  // The text control's own cursor went along with the inserted text; left at the end, the
  // control would scroll down to it when it is first shown.
  text_->moveCursor(QTextCursor::Start);
  text_->verticalScrollBar()->setValue(0);
}

// The position is kept twice: in the row for double-clicks, and in shownTopics_ in load order for
// SearchHelp and TopicAt.
void CHelpBar::AddTopic(const QString& title, int position) {
  auto* row = new QListWidgetItem(title, topics_);
  row->setData(Qt::UserRole, position);
  shownTopics_.push_back({title, position});
}

// Only the chosen list is visible and enabled; any index other than 0 or 1 is ignored.
void CHelpBar::ShowList(int list) {
  if (list != 0 && list != 1) return;
  topics_->setVisible(list == 0);
  topics_->setEnabled(list == 0);
  results_->setVisible(list == 1);
  results_->setEnabled(list == 1);
  // The tab is set only when it differs, since setting it emits currentChanged, which leads back
  // here.
  if (tabs_->currentIndex() != list) tabs_->setCurrentIndex(list);
}

// The grey row is not a hit, so OpenResultRow ignores it; its data of 0 is never read.
void CHelpBar::SetResultPlaceholder(const QString& text) {
  resultsAreHits_ = false;
  results_->clear();
  auto* row = new QListWidgetItem(text, results_);
  row->setData(Qt::UserRole, 0);
  row->setForeground(kHelpPlaceholderText);
}

// Switches to the results tab and lists SearchHelp's rows over the control's plain text.
void CHelpBar::Search() {
  ShowList(1);
  resultsAreHits_ = true;
  const QString wanted = searchEdit_->text();
  // Hit rows highlight this many characters from their position.
  searchLength_ = static_cast<int>(wanted.size());
  results_->clear();
  for (const HelpResultRow& found : SearchHelp(text_->toPlainText(), wanted, shownTopics_)) {
    auto* row = new QListWidgetItem(found.text, results_);
    row->setData(Qt::UserRole, found.data);
    row->setForeground(QColor(Qt::black));
  }
  // No rows, which includes an empty search text: the no-match placeholder is shown and any
  // highlight is removed.
  if (results_->count() == 0) {
    SetResultPlaceholder(texts_.noMatch);
    ClearHighlight();
    return;
  }
  // When the first hit lies under a topic, row 0 is that topic's row and row 1 the hit, which is
  // selected and opened.
  results_->setCurrentRow(1);
  OpenResultRow(1);
}

// Highlights the title itself, as long as the row's text, and scrolls it to the top of the view.
void CHelpBar::OpenTopicRow(int row) {
  const QListWidgetItem* item = topics_->item(row);
  if (item == nullptr) return;
  const int start = item->data(Qt::UserRole).toInt();
  HighlightRange(start, start + static_cast<int>(item->text().size()));
  ScrollToPosition(start, false);
}

void CHelpBar::OpenResultRow(int row) {
  const QListWidgetItem* item = results_->item(row);
  if (!resultsAreHits_ || item == nullptr) return;
  const int data = item->data(Qt::UserRole).toInt();
  const bool topicRow = data < 0;
  // Topic rows hold ~position, so data -1 gives 0 and -101 gives 100; hit rows hold the position
  // itself.
  const int start = topicRow ? ~data : data;
  HighlightRange(start, start + (topicRow ? static_cast<int>(item->text().size()) : searchLength_));
  ScrollToPosition(start, !topicRow);
}

// The previous highlight is restored before anything is measured, so the saved formats are always
// the text's own, never the red underline.
void CHelpBar::HighlightRange(int start, int end) {
  RestoreHighlight();
  // The last position excludes the document's final paragraph separator; both ends are clamped so
  // that start <= end.
  const int last = text_->document()->characterCount() - 1;
  start = std::clamp(start, 0, last);
  end = std::clamp(end, start, last);
  highlight_ = {start, end};
  // Each fragment overlapping start to end has its own format saved for its overlapping part only.
  for (QTextBlock block = text_->document()->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
    for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
      const QTextFragment fragment = piece.fragment();
      const int from = std::max(start, fragment.position());
      const int to = std::min(end, fragment.position() + fragment.length());
      if (from < to) savedFormat_.push_back({from, to, fragment.charFormat()});
    }
  }
  QTextCursor cursor(text_->document());
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  QTextCharFormat marked;
  marked.setFontUnderline(true);
  marked.setForeground(QColor(255, 0, 0));
  // A merge keeps each fragment's font, size and weight and only adds the underline and the red
  // colour.
  cursor.mergeCharFormat(marked);
}

// Puts each saved piece back to its format and forgets them; highlight_ stays as it is until
// ClearHighlight resets it.
void CHelpBar::RestoreHighlight() {
  QTextCursor cursor(text_->document());
  for (const Fragment& fragment : savedFormat_) {
    cursor.setPosition(fragment.start);
    cursor.setPosition(fragment.end, QTextCursor::KeepAnchor);
    cursor.setCharFormat(fragment.format);
  }
  savedFormat_.clear();
}

void CHelpBar::ClearHighlight() {
  RestoreHighlight();
  highlight_ = {-1, -1};
}

// A topic's title becomes the first visible line; a hit stands about a third down the page.
void CHelpBar::ScrollToPosition(int position, bool hit) {
  QScrollBar* bar = text_->verticalScrollBar();
  // The bar is zeroed first, so cursorRect's top, which is in viewport coordinates, equals the
  // position's offset from the document top.
  bar->setValue(0);
  QTextCursor cursor(text_->document());
  cursor.setPosition(position);
  int top = text_->cursorRect(cursor).top();
  // For a hit, a third of the viewport is taken off: a 300-pixel viewport and a hit at 900 put the
  // bar at 800.
  if (hit) top -= text_->viewport()->height() / 3;
  bar->setValue(std::max(0, top));
}

// Maximising saves the current extra width. Restoring puts the saved width back, replacing any
// width a drag set while the bar was maximised.
int CHelpBar::ToggleMaximise() {
  if (maximised_) {
    maximised_ = false;
    SetExtraWidth(savedExtraWidth_);
  } else {
    savedExtraWidth_ = extraWidth_;
    maximised_ = true;
    // Adds the parent's width, or the window's when there is no parent, so the bar asks for at
    // least the whole area.
    SetExtraWidth(extraWidth_ + (parentWidget() ? parentWidget()->width() : window()->width()));
  }
  maximiseButton_->setIcon(style()->standardIcon(maximised_ ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton));
  return maximised_ ? 1 : 0;
}

// 182 dialog units of a quarter of the average character width: with an 8-pixel average, 182 * 8 /
// 4 = 364 pixels.
int CHelpBar::BaseWidth() const { return fontMetrics().averageCharWidth() * kTemplateWidthUnits / 4; }

QSize CHelpBar::sizeHint() const { return {BaseWidth() + extraWidth_, QWidget::sizeHint().height()}; }

// Never negative; updateGeometry makes the parent's layout ask for sizeHint again.
void CHelpBar::SetExtraWidth(int width) {
  extraWidth_ = std::max(0, width);
  updateGeometry();
}

// The title is drawn white, then black one pixel up and left, which gives it a white edge.
void CHelpBar::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  const QRect logo = logo_->geometry();
  const int x = logo.right() + kTitleGap;
  // The room runs from the logo plus the gap to the maximise button, less 2 pixels.
  const QFont font = TitleFont(texts_.title, maximiseButton_->geometry().left() - x - 2);
  painter.setFont(font);
  // The baseline sits one ascent below the logo's top, so the title's top lines up with the logo's
  // top.
  const int y = logo.top() + QFontMetrics(font).ascent();
  painter.setPen(Qt::white);
  painter.drawText(x, y, texts_.title);
  painter.setPen(Qt::black);
  painter.drawText(x - 1, y - 1, texts_.title);
}

// A left press within kDragEdge pixels of the left edge starts a drag from its x; other presses go
// on to the base class.
void CHelpBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && event->position().x() <= kDragEdge) {
    setCursor(Qt::SizeHorCursor);
    dragStartX_ = static_cast<int>(event->position().x());
    dragging_ = true;
  }
  QWidget::mousePressEvent(event);
}

// The bar grows by what the mouse moved left of where the drag began (its left edge follows the
// mouse), and shrinks back no further than its own width.
void CHelpBar::mouseMoveEvent(QMouseEvent* event) {
  // Pressed at x 10 and moved to x 4, the bar grows by 6; moving right of the start shrinks it,
  // down to no extra width.
  const int x = static_cast<int>(event->position().x());
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    if (x != dragStartX_) SetExtraWidth(extraWidth_ + dragStartX_ - x);
  } else if (dragging_) {
    dragging_ = false;
  }
  // The resize cursor shows while dragging or over the edge strip, and the arrow shows elsewhere.
  setCursor(dragging_ || x <= kDragEdge ? Qt::SizeHorCursor : Qt::ArrowCursor);
  QWidget::mouseMoveEvent(event);
}

// Any release ends a drag.
void CHelpBar::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

}  // namespace korv
