#pragma once
// The alarm view on a real alarm core over a scratch data folder, with the program's English
// texts, the real icon list, a fake frame (host) and prompts answered by the test: message
// boxes that may run code while "open" (as the frame's timers do), a save-file dialog and a
// pop-up menu that records what it offered.

#include <QApplication>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/AlarmCore.h"
#include "app/gui/grid/AlarmIconList.h"
#include "app/gui/grid/KorvaneView.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/support/AlarmWorld.h"
#include "store/files/ByteIO.h"

namespace korv::test {

// Alarm times of the grid tests' stores, all before the world's midnight (15 November 2023 00:00
// is after kWorldNow's day).
constexpr StampBytes kMon{0, 30, 9, 13, 11, 23};   // 13 November 2023 09:30
constexpr StampBytes kTue{0, 15, 10, 14, 11, 23};  // 14 November 2023 10:15
constexpr StampBytes kOld{0, 0, 8, 1, 11, 23};     // 1 November 2023 08:00

// The texts of res/english_texts.tsv, as the word files carry them.
inline void LoadEnglishTexts(CLanguageTable& texts) {
  std::ifstream in(std::string(KORV_SOURCE_DIR) + "/res/english_texts.tsv");
  std::string line;
  texts.Resize(1100);
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string text = line.substr(tab + 1);
    const std::size_t amp = text.find('&');
    if (amp != std::string::npos) text.erase(amp, 1);
    texts.SetText(text, std::stoi(line.substr(0, tab)));
  }
}

// The window calls of the core go to the view, as the frame passes them on.
class ViewWindow : public IAlarmWindow {
 public:
  void AddAlarmRow(const AlarmListNode& node) override {
    if (view) view->AddAlarmRow(node);
  }
  void UpdateAlarmRow(const AlarmListNode& node) override {
    if (view) view->UpdateAlarmRow(node);
  }
  void RemoveAlarmRow(const AlarmListNode& node) override {
    if (view) view->RemoveAlarmRow(node);
  }
  void SetUnacknowledgedCount(int c) override { counts.push_back(c); }
  void SetPortStatusText(int, const std::string&) override {}
  CKorvaneView* view = nullptr;
  std::vector<int> counts;
};

class FakeHost : public IKorvaneViewHost {
 public:
  explicit FakeHost(CAlarmCore& core) : core_(core) {}
  CAlarmCore& AlarmCore() override { return core_; }
  AlarmDisplaySettings DisplaySettings() const override { return display; }
  std::int64_t Midnight() const override { return midnight; }
  void PollStoreWatcher() override { ++polls; }
  void UpdateAlarmCount() override { core_.UpdateAlarmCount(); }
  void ShowStoreNotice(const QString& text) override { notices.push_back(text.toStdString()); }
  bool MayAcknowledgeAndDelete() const override { return right; }
  void ShowGraphDialog(const AlarmListNode* node) override { graphNodes.push_back(node); }
  void OnAcknowledgeSelected() override { ++acknowledgeSelectedCalls; }

  AlarmDisplaySettings display{};  // display mode 0: the unacknowledged alarms
  std::int64_t midnight = 0;
  bool right = true;
  int polls = 0;
  int acknowledgeSelectedCalls = 0;
  std::vector<std::string> notices;  // what the status bar was told, in order ("": nothing)
  std::vector<const AlarmListNode*> graphNodes;

 private:
  CAlarmCore& core_;
};

struct ShownBox {
  std::string text, caption;
  BoxIcon icon;
  BoxButtons buttons;
};

class FakeBoxes : public IMessageBoxes {
 public:
  int Show(QWidget*, const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) override {
    shown.push_back({text.toStdString(), caption.toStdString(), icon, buttons});
    if (whileOpen) {
      auto run = std::move(whileOpen);
      whileOpen = nullptr;
      run();
    }
    return answer;
  }
  int answer = kBoxOk;
  std::function<void()> whileOpen;  // what the timers do while the box is open
  std::vector<ShownBox> shown;
};

class FakeSaveFile : public ISaveFileDialog {
 public:
  std::optional<std::string> AskSavePath(QWidget* owner, const QString& f, const QString& s) override {
    filter = f.toStdString();
    suffix = s.toStdString();
    return through ? through->AskSavePath(owner, f, s) : path;
  }
  std::optional<std::string> path;
  std::string filter, suffix;
  ISaveFileDialog* through = nullptr;  // when set, that dialog answers (the real one)
};

class FakeMenu : public IPopupMenu {
 public:
  int Track(QWidget*, const std::vector<PopupMenuItem>& i, QPoint) override {
    items = i;
    ++shown;
    return choose;
  }
  std::vector<PopupMenuItem> items;
  int shown = 0;
  int choose = 0;
};

// Known sites of the fake lookup: logger type 3 (a known image), descriptions and channel names.
inline std::unique_ptr<IAlarmSiteLookup> GridSites() {
  std::map<std::string, FakeSite, std::less<>> sites;
  sites["_ABC001"].facts = {"Reservoir inlet", "Pressure", 3, true};
  sites["_ABC002"].facts = {"Pumping station, Mill Lane", "Flow", 7, true};
  sites["AB_1"].facts = {"north tower", "Level", 12, true};
  sites["AB01"].facts = {"Booster", "pressure", 20, true};
  return std::make_unique<FakeSiteLookup>(std::move(sites));
}

class GridWorld {
 public:
  GridWorld() {
    LoadEnglishTexts(world.texts);
    core = std::make_unique<CAlarmCore>(world.Settings(), world.texts, window, [this] {
      std::unique_ptr<IAlarmSiteLookup> sites = GridSites();
      static_cast<FakeSiteLookup&>(*sites).unreadable = *unreadableSites;
      return sites;
    });
    host = std::make_unique<FakeHost>(*core);
    host->midnight = kWorldNow - kWorldNow % 86400;
    view = std::make_unique<CKorvaneView>(*host, world.texts, icons, ViewPromptSet{&boxes, &saveFile, &menu});
    window.view = view.get();
  }
  ~GridWorld() {
    window.view = nullptr;
    view.reset();
  }

  void WriteStore(const std::vector<AlarmRecord>& alarms, const std::vector<int>& deleted = {}) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < alarms.size(); ++i) {
      const bool gone = std::find(deleted.begin(), deleted.end(), static_cast<int>(i)) != deleted.end();
      const auto r = StoreRecord(alarms[i], gone ? 1 : 0);
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    std::ofstream(world.Data("alarmin.adt"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  CAlarmGridCtrl& Grid() { return view->Grid(); }
  std::string Text(int row, int col) { return Grid().GetItemText(row, col).toStdString(); }
  std::vector<std::string> Column(int col) {
    std::vector<std::string> out;
    for (int r = 1; r < Grid().GetRowCount(); ++r) out.push_back(Text(r, col));
    return out;
  }
  std::string SiteOf(int row) { return Text(row, 1); }
  void SelectRows(const std::vector<int>& rows) {
    Grid().clearSelection();
    for (int r : rows) {
      GV_ITEM item;
      item.row = r;
      item.col = 0;
      item.mask = GVIF_STATE;
      item.state = GVIS_SELECTED;
      for (int c = 0; c < Grid().GetColumnCount(); ++c) {
        item.col = c;
        Grid().SetItem(item);
      }
    }
  }
  std::vector<std::uint8_t> StoreBytes() { return ReadBytes(world.Data("alarmin.adt")); }

  static std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  AlarmWorld world;
  // Sites the lookups of the lists made from now on cannot read (a held database).
  std::shared_ptr<std::set<std::string, std::less<>>> unreadableSites = std::make_shared<std::set<std::string, std::less<>>>();
  ViewWindow window;
  std::unique_ptr<CAlarmCore> core;
  std::unique_ptr<FakeHost> host;
  CAlarmIconList icons;
  FakeBoxes boxes;
  FakeSaveFile saveFile;
  FakeMenu menu;
  std::unique_ptr<CKorvaneView> view;
};

}  // namespace korv::test
