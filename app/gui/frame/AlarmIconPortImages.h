#pragma once
// The port bars' and the Opening Ports dialog's images, taken from the program's one alarm
// icon list by index.

#include "app/gui/frame/PortIconProvider.h"
#include "app/gui/grid/AlarmIconList.h"

namespace korv {

class CAlarmIconPortImages : public IPortIconProvider {
 public:
  explicit CAlarmIconPortImages(const CAlarmIconList& icons) : icons_(icons) {}
  QPixmap PortIcon(int imageIndex) const override { return icons_.Image(imageIndex); }

 private:
  const CAlarmIconList& icons_;
};

}  // namespace korv
