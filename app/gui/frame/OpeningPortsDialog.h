#pragma once
// COpeningPortsDialog: the modeless "Opening Ports" dialog. One row per port in use (name, baud,
// device or error text), or one row saying no port is in use, and a closing row for the stored
// SMS messages. Continue and Abort are enabled when every port has opened or failed; the frame
// presses Continue by itself in the 31st second after that.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korv {

class CLanguageTable;
class IPortIconProvider;

class COpeningPortsDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kPortImage = 26;
  static constexpr int kFailedImage = 27;
  static constexpr int kClosingImage = 73;
  static constexpr int kAutoContinueSecond = 30;  // the count reaches it in the 31st second

  struct Actions {
    std::function<void()> startSessions;  // once the rows are made
    std::function<void()> continued;      // Continue: the start-up ends
    std::function<void()> aborted;        // Abort: the program ends
  };

  COpeningPortsDialog(const IPortIconProvider& images, const CLanguageTable& texts, Actions actions,
                      QWidget* parent = nullptr);

  // Builds the rows for the ports in use (indexes from 0, in port order), then starts the sessions.
  void InitDialog(const std::vector<int>& portsInUse);

  void SetFinished(int state);
  int FindPortRow(int port) const;
  void SetRowFailed(int port);
  void SetRowText(int port, const std::string& text);  // Windows-1252
  void SetRowBaud(int port, long baud);

  // One second of the finished dialog: true when this was the 31st, so it continues now.
  bool CountSecond() { return count_++ == kAutoContinueSecond; }

  void accept() override;  // Continue
  void reject() override;  // Abort

  // For the frame's tests and screenshots.
  QTreeWidget* List() const { return list_; }
  QPushButton* ContinueButton() const { return continue_; }
  QPushButton* AbortButton() const { return abort_; }
  int PortsInUse() const { return portsInUse_; }
  bool OkPressed() const { return okPressed_ != 0; }

 private:
  QTreeWidgetItem* AddRow(const QString& text, int image, int port);
  QTreeWidgetItem* PortRow(int port) const;

  const IPortIconProvider& images_;
  const CLanguageTable& texts_;
  Actions actions_;
  QTreeWidget* list_;
  QPushButton* continue_;
  QPushButton* abort_;
  int count_ = 0;
  int portsInUse_ = 0;
  int okPressed_ = 0;
};

}  // namespace korv
