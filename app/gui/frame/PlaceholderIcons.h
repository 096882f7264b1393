#pragma once
// Plain drawn images for the port bars and the Opening Ports dialog until the program's own
// alarm icon list is built: a coloured square per role, so every state still reads at a glance.

#include <QPixmap>

#include "comms/PortIconProvider.h"

namespace korv {

class CPlaceholderIcons : public IPortIconProvider {
 public:
  QPixmap PortIcon(int imageIndex) const override;
};

}  // namespace korv
