#pragma once
// The start's window for tests: records what the start asked of it and what it said it waits for.

#include <string>
#include <vector>

#include "app/gui/app/StartRun.h"

namespace korv::test {

class RecordingStartWindow : public IStartWindow {
 public:
  void TakeStartSettings() override { calls.push_back("TakeStartSettings"); }
  void ApplyRights() override { calls.push_back("ApplyRights"); }
  void ShowFilesWait(const QString& text, const QString&) override {
    waitText = text.toStdString();
    if (!text.isEmpty()) waits.push_back(waitText);
  }
  void StartPortsAndTakeSettings() override { calls.push_back("StartPortsAndTakeSettings"); }

  std::vector<std::string> calls;
  std::vector<std::string> waits;  // every wait the start showed, in order
  std::string waitText;            // what shows now
};

}  // namespace korv::test
