/*
 * Adapts the main frame to the start run's window interface by forwarding each call to it. For the
 * port step, the port start is requested before the frame takes the settings.
 */
#pragma once
// The main frame as the start's window (StartRun.h).

#include "app/gui/app/StartRun.h"
#include "app/gui/frame/MainFrame.h"

namespace korv {

class CFrameStartWindow final : public IStartWindow {
 public:
  explicit CFrameStartWindow(CMainFrame& frame) : frame_(frame) {}
  void TakeStartSettings() override { frame_.TakeStartSettings(); }
  void ApplyRights() override { frame_.ApplyRights(); }
  void ShowFilesWait(const QString& text, const QString& notice) override { frame_.ShowFilesWait(text, notice); }
  void StartPortsAndTakeSettings() override {
    frame_.RequestPortStart();
    frame_.TakeSettings();
  }

 private:
  CMainFrame& frame_;
};

}  // namespace korv
