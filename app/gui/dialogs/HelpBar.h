#pragma once
// The help side bar: the program's help text beside the alarm view, with its topics, a search
// whose hits are listed under their topics, and a width the user drags or maximises. A help text
// that another program holds is never waited for: the bar says so and reads it at the first
// second that can.

#include <QTextCharFormat>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "app/gui/dialogs/HelpSearch.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabBar;
class QTextEdit;
class QToolButton;

namespace korv {

struct HelpBarTexts {
  QString title;          // painted beside the logo
  QString topicsCaption;  // tab 0
  QString resultsCaption; // tab 1
  QString searchLabel;
  QString placeholder;    // the result list before any search
  QString noMatch;
};

struct HelpBarFiles {
  // Where the help file and the logo are looked for, in order: the current folder, then the
  // program's own.
  std::vector<std::string> folders;
  std::string extension;  // the chosen language's; English when empty or missing
};

class CHelpBar : public QWidget {
  Q_OBJECT

 public:
  CHelpBar(HelpBarTexts texts, const HelpBarFiles& files, QWidget* parent = nullptr);

  void LoadHelpText(const HelpBarFiles& files);
  void Search();
  int ToggleMaximise();  // the new maximised state
  void SetResultPlaceholder(const QString& text);
  void ClearHighlight();
  void ShowList(int list);  // 0 topics, 1 results

  // Double-click handling of the two lists, callable by row.
  void OpenTopicRow(int row);
  void OpenResultRow(int row);
  // Underlines a range in red; the range highlighted before gets its own formats back.
  void HighlightRange(int start, int end);

  QSize sizeHint() const override;

  // What tests and the frame look at.
  QTextEdit* Text() const { return text_; }
  QListWidget* Topics() const { return topics_; }
  QListWidget* Results() const { return results_; }
  QLineEdit* SearchEdit() const { return searchEdit_; }
  bool Maximised() const { return maximised_; }
  int ExtraWidth() const { return extraWidth_; }
  bool ResultsAreHits() const { return resultsAreHits_; }
  std::pair<int, int> Highlight() const { return highlight_; }

 signals:
  void CloseRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void BuildControls();
  void LoadLogo(const std::vector<std::string>& folders);
  void AddTopic(const QString& title, int position);
  void RestoreHighlight();
  void ScrollToPosition(int position, bool hit);
  int BaseWidth() const;
  void SetExtraWidth(int width);

  struct Fragment {
    int start;
    int end;
    QTextCharFormat format;
  };

  HelpBarTexts texts_;
  std::vector<ShownTopic> shownTopics_;
  bool maximised_ = false;
  int searchLength_ = 0;
  bool resultsAreHits_ = false;
  std::pair<int, int> highlight_{-1, -1};
  std::vector<Fragment> savedFormat_;  // each highlighted fragment's own format
  int extraWidth_ = 0;
  int savedExtraWidth_ = 0;
  int dragStartX_ = 0;
  bool dragging_ = false;

  QLabel* logo_ = nullptr;
  QToolButton* closeButton_ = nullptr;
  QToolButton* maximiseButton_ = nullptr;
  QLineEdit* searchEdit_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QListWidget* topics_ = nullptr;
  QListWidget* results_ = nullptr;
  QTextEdit* text_ = nullptr;
  HelpBarFiles files_;   // of the last load
  QTimer helpRetry_;     // a held help text's next read
};

}  // namespace korv
