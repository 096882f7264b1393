#pragma once
// What the alarm core does to the window: the grid rows of listed alarms, the unacknowledged
// count of the status bar and the status text of a port's bar. The Qt view implements it; tests
// fake it, so that the whole road of an alarm runs without a display.

#include <string>

namespace korv {

struct AlarmListNode;

class IAlarmWindow {
 public:
  virtual ~IAlarmWindow() = default;

  // A new alarm's row, put at the top of the grid (it is not sorted into place).
  virtual void AddAlarmRow(const AlarmListNode& node) = 0;
  // The row of a listed alarm shows its node again (after an acknowledgement).
  virtual void UpdateAlarmRow(const AlarmListNode& node) = 0;
  // The row of a listed alarm goes (after a deletion).
  virtual void RemoveAlarmRow(const AlarmListNode& node) = 0;
  // The count pane; the caller passes 0 for a negative count.
  virtual void SetUnacknowledgedCount(int count) = 0;
  // The status line of a port's bar (port index from 0); the text is Windows-1252.
  virtual void SetPortStatusText(int port, const std::string& text) = 0;
};

}  // namespace korv
