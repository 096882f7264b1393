#pragma once
// The images of the port status bars come from the application's alarm icon list, which the
// main frame owns; the bars reach it through this interface (tests give a fake).

#include <QPixmap>

namespace korv {

class IPortIconProvider {
 public:
  virtual ~IPortIconProvider() = default;
  // The 16 x 16 image at an index of the alarm icon list; a null pixmap for an unknown index.
  virtual QPixmap PortIcon(int imageIndex) const = 0;
};

}  // namespace korv
