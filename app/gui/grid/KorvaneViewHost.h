#pragma once
// What the alarm view needs of the main frame: its alarm core, the display filter of the
// settings with the frame's midnight, the alarm-store watcher, the count pane, the status bar's
// word on a store that cannot be read, the user's right, and the frame's own commands. The frame
// implements it; tests fake it.

#include <QString>
#include <cstdint>

#include "store/settings/AlarmDisplaySettings.h"

namespace korv {

class CAlarmCore;
struct AlarmListNode;

class IKorvaneViewHost {
 public:
  virtual ~IKorvaneViewHost() = default;
  virtual CAlarmCore& AlarmCore() = 0;
  virtual AlarmDisplaySettings DisplaySettings() const = 0;
  // Program seconds of the start of the current day.
  virtual std::int64_t Midnight() const = 0;
  // Polls the alarm store's watcher once, so that the change a reload reads is not reported again.
  virtual void PollStoreWatcher() = 0;
  virtual void UpdateAlarmCount() = 0;
  // What the status bar says while a reload waits for the alarm store; empty: nothing.
  virtual void ShowStoreNotice(const QString& text) = 0;
  // The user may acknowledge and delete alarms (right 1 of this program's rights section).
  virtual bool MayAcknowledgeAndDelete() const = 0;
  // The period-and-channel dialog for an alarm (none: its error box).
  virtual void ShowGraphDialog(const AlarmListNode* node) = 0;
  // The frame's acknowledge-selected command: it confirms, then calls AcknowledgeSelected.
  virtual void OnAcknowledgeSelected() = 0;
};

}  // namespace korv
