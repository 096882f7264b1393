#pragma once
// The program's one image list: 155 icons of 16 x 16 pixels. Image index i holds the icon with
// the number AlarmIconId(i); the indexes are shared vocabulary (alarm state 50 and 51, the
// header images 59, 23, 68 and 52, the logger types of ChannelIconIndex, the port states 26,
// 27, 56, 57 and 73). An icon that cannot be made keeps its slot with a blank image, so that no
// later index moves.

#include <QImage>
#include <QPixmap>
#include <functional>
#include <vector>

#include "app/gui/grid/GridCellSource.h"

namespace korv {

constexpr int kAlarmIconCount = 155;
constexpr int kAlarmIconSize = 16;

namespace AlarmImage {
constexpr int kNewAlarm = 50;
constexpr int kAcknowledged = 51;
constexpr int kDateHeader = 52;
constexpr int kTypeHeader = 59;
constexpr int kChannelHeader = 23;
constexpr int kChannelNameHeader = 68;
constexpr int kUnknownSite = 67;
constexpr int kPort = 26;
constexpr int kPortFailed = 27;
constexpr int kPortReady = 56;
constexpr int kPortData = 57;
constexpr int kPortsDone = 73;
}  // namespace AlarmImage

// The icon number of an image index; 139 for every index without one of its own.
int AlarmIconId(int imageIndex);

// The program's own picture of an icon number (16 x 16, transparent background).
QImage DrawAlarmIcon(int iconId);

class CAlarmIconList : public IGridImageList {
 public:
  using IconLoader = std::function<QImage(int iconId)>;

  // Without a loader the icons are the program's own pictures.
  explicit CAlarmIconList(const IconLoader& loader = {});

  int ImageCount() const override { return static_cast<int>(images_.size()); }
  QPixmap Image(int index) const override;
  // Whether the icon of a slot loaded (a slot that did not holds a blank image).
  bool Loaded(int index) const;

 private:
  std::vector<QPixmap> images_;
  std::vector<bool> loaded_;
};

}  // namespace korv
