#pragma once
// A main frame on a scratch working folder: settings pinned to a fixed clock, the program's
// English texts, no logon, ports from the port table whose states the test sets, and a clock,
// a monotonic clock and an alert that the test drives and reads; alarms in the store are of
// sites that a fake lookup knows, and the message boxes answer as the test says.

#include <chrono>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/frame/MainFrame.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/gui/support/RecordingLauncher.h"
#include "store/files/SafeStdioFile.h"
#include "store/settings/AppSettings.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SettingsTestWorld.h"
#include "store/text/LanguageTable.h"
#include "store/users/UserStore.h"

namespace korv::test {

// The program's own English texts, as the word files carry them.
inline void LoadEnglishTexts(CLanguageTable& texts) {
  texts.Resize(1100);
  std::ifstream in(KORV_SOURCE_DIR "/res/english_texts.tsv");
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    texts.SetText(line.substr(tab + 1), std::stoi(line.substr(0, tab)));
  }
}

class RecordingAlert : public IAlarmAlert {
 public:
  void Flash(QWidget&, bool invert) override { flashes.push_back(invert); }
  void PlaySound(const std::string& wavPath) override { sounds.push_back(wavPath); }
  std::vector<bool> flashes;
  std::vector<std::string> sounds;
};

class AnsweringBoxes : public IMessageBoxes {
 public:
  int Show(QWidget*, const QString& text, const QString& caption, BoxIcon, BoxButtons) override {
    shown.push_back(caption.toStdString() + ": " + text.toStdString());
    return answer;
  }
  int answer = kBoxOk;
  std::vector<std::string> shown;  // "caption: text"
};

// The sites the frame's alarms come from: descriptions, channel names and logger types.
inline std::unique_ptr<IAlarmSiteLookup> FrameSites() {
  std::map<std::string, FakeSite, std::less<>> sites;
  sites["_ABC001"].facts = {"Reservoir inlet", "Pressure", 3, true};
  sites["_ABC002"].facts = {"Pumping station, Mill Lane", "Flow", 7, true};
  sites["AB01"].facts = {"Booster", "pressure", 20, true};
  return std::make_unique<FakeSiteLookup>(std::move(sites));
}

struct FakeLine {
  bool session = false;
  int state = 1;
  int openResult = 0;
  int lineType = 0;
  int noReplyCount = 0;
};

class FakeLines : public IPortLines {
 public:
  bool HasSession(int port) const override { return lines[static_cast<std::size_t>(port)].session; }
  int State(int port) const override { return lines[static_cast<std::size_t>(port)].state; }
  int OpenResult(int port) const override { return lines[static_cast<std::size_t>(port)].openResult; }
  int LineType(int port) const override { return lines[static_cast<std::size_t>(port)].lineType; }
  int ModemNoReplyCount(int port) const override { return lines[static_cast<std::size_t>(port)].noReplyCount; }
  void StartAll() override { ++starts; }
  std::array<FakeLine, kSettingsPortCount> lines{};
  int starts = 0;
};

// 14 November 2023 22:13:20 in program seconds (the pinned clock's UTC wall clock).
inline constexpr std::int64_t kFrameStart = kPinnedNow;

class FrameWorld {
 public:
  FrameWorld() : settings(PinnedSettingsEnvironment(dir.Path())) {
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
    settings.SetDefaultSettings(dir.Path());
    settings.SetDefaultDataFolder(dir / "DATA");
    std::filesystem::create_directories(dir / "DATA");
    LoadEnglishTexts(texts);
  }

  // Ports in use (index from 0), each a modem at 9600 baud unless given another device type.
  void UsePorts(std::initializer_list<int> ports, int deviceType = 0) {
    for (int port : ports) SetPortTableEntry(settings.GetRecord(), port, {1, 4, static_cast<std::uint8_t>(deviceType)});
  }

  CMainFrame& MakeFrame(const std::string& programPath = "korvane") {
    FrameContext c;
    c.settings = &settings;
    c.texts = &texts;
    c.users = &users;
    c.mode = ProgramModeFromPath(programPath);
    c.programSeconds = [this] { return programNow; };
    c.clockPaneSeconds = [this] { return paneNow; };
    c.monotonic = [this] { return monotonic; };
    if (givenAlert) {
      c.alert = std::move(givenAlert);
    } else {
      auto recording = std::make_unique<RecordingAlert>();
      alert = recording.get();
      c.alert = std::move(recording);
    }
    c.makeSession = [](int) { return std::unique_ptr<CAlarmPortSession>(); };
    auto fake = std::make_unique<FakeLines>();
    lines = fake.get();
    for (int port = 0; port < kSettingsPortCount; ++port) {
      lines->lines[static_cast<std::size_t>(port)].session = GetPortTableEntry(settings.GetRecord(), port).inUse == 1;
    }
    c.lines = std::move(fake);
    c.siteLookups = [] { return FrameSites(); };
    c.prompts.boxes = &boxes;
    c.launcher = &launcher;
    c.programFolder = programFolder;
    frame = std::make_unique<CMainFrame>(std::move(c));
    return *frame;
  }

  // The next program second (and monotonic second) and one timer call.
  void Second(int count = 1) {
    for (int i = 0; i < count; ++i) {
      ++programNow;
      monotonic += std::chrono::seconds(1);
      frame->OnTimer();
    }
  }

  // The alarm store of the data folder holds these records, in this order.
  void WriteStore(const std::vector<AlarmRecord>& alarms) {
    std::vector<std::uint8_t> bytes;
    for (const AlarmRecord& a : alarms) {
      const auto r = StoreRecord(a);
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    std::ofstream(dir / "DATA/alarmin.adt", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // The first count ports in use, modems at 9600 baud.
  void UseFirstPorts(int count) {
    for (int port = 0; port < count; ++port) UsePorts({port});
  }

  FakeLine& Line(int port) { return lines->lines[static_cast<std::size_t>(port)]; }

  ScratchFolder dir;
  CAppSettings settings;
  CLanguageTable texts;
  CUserStore users;
  std::int64_t programNow = kFrameStart;
  std::int64_t paneNow = kFrameStart;
  CSoundRepeat::Clock::time_point monotonic{std::chrono::hours(1000)};
  RecordingAlert* alert = nullptr;  // the frame's alert, unless it was given one
  std::unique_ptr<IAlarmAlert> givenAlert;  // the alert the next frame gets instead
  AnsweringBoxes boxes;
  RecordingLauncher launcher;  // of the graph viewer
  std::string programFolder = KORV_TEST_TOOLS_DIR;  // the program's help text beside the tools
  FakeLines* lines = nullptr;
  std::unique_ptr<CMainFrame> frame;
};

}  // namespace korv::test
