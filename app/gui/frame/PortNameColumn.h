#pragma once
// The name column of the port lists, the port bars' and the Opening Ports dialog's: every name
// from "Comm1" to "Comm32" reads whole beside the port's image, so that port 10 never reads as
// port 1 and the columns of all bars line up.

#include <QString>

class QAbstractItemView;
class QTreeView;

namespace korv {

// The name of a port (index from 0): "Comm1" for port 0.
QString PortName(int port);

// The width, in this list's font, style and image size, that shows the widest port name whole.
int PortNameColumnWidth(const QAbstractItemView& list);

// The three columns of a port line, name, baud and device, in twelfths (unit) of the list's
// width: 2, 3 and 6.8, except that the name column takes what the widest name needs and the
// device column gives up that room, so the three never take more than 11.8 twelfths.
void SetPortColumnWidths(QTreeView& list, int unit);

}  // namespace korv
